// The five flash commands on a device channel, and the block last loaded into the device's work
// buffer so that a block is loaded only when a different one is needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvdsp1_binding.h"

namespace qv {

class cls_QVComGeneric;

inline constexpr const char* kFlashNoChannel = "Flash COM object not initialized";

class FlashLink {
 public:
  void Attach(cls_QVComGeneric* com) { com_ = com; }
  cls_QVComGeneric* channel() const { return com_; }
  void ForgetBlock() { loadedBlock_ = -1; }

  // Each sends its command (the load only when the block is not the loaded one) and checks the
  // answer; a failure gives the message of its step.
  bool LoadBlock(int32_t block, std::string& errMsg);
  bool ReadBuffer(int32_t offset, int32_t count, uint8_t* out, const QvDsp1Routines& dsp,
                  std::string& errMsg);
  bool WriteBuffer(int32_t offset, const uint8_t* bytes, int32_t count, std::string& errMsg);
  bool EraseBlock(int32_t block, std::string& errMsg);
  bool SaveBlock(int32_t block, std::string& errMsg);

  // Reads count bytes from a flash address: blocks loaded in turn, transfers of at most
  // maxTransfer bytes that never cross a block's end.
  bool ReadFlash(int32_t address, int32_t count, int32_t maxTransfer, const QvDsp1Routines& dsp,
                 std::vector<uint8_t>& out, std::string& errMsg);

 private:
  // The channel's send-and-wait; false with the channel's message.
  bool Send(const std::string& command, std::string& response, std::string& channelError);
  // A command answered by "OK": the channel's failure after channelFailure, or wrongResponse.
  bool OkCommand(const std::string& command, const char* channelFailure, const char* wrongResponse,
                 std::string& errMsg);

  cls_QVComGeneric* com_ = nullptr;
  int32_t loadedBlock_ = -1;
};

}  // namespace qv
