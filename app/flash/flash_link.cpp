/*
 * Turns flash operations into text commands on the attached channel and checks each answer.
 * Commands that change something expect "OK", while a buffer read expects hexadecimal digits.
 * Reading a flash range loads each block it touches into the device's buffer and then fetches
 * pieces of it. The number of the loaded block is remembered between calls, so a repeated load
 * sends nothing.
 */
#include "flash_link.h"

#include <algorithm>

#include "com_generic.h"
#include "flash_bytes.h"
#include "flash_layout.h"

namespace qv {
namespace {

constexpr const char* kOk = "OK";

}  // namespace

bool FlashLink::Send(const std::string& command, std::string& response, std::string& channelError) {
  if (!com_) {
    channelError = kFlashNoChannel;
    return false;
  }
  return com_->A_ComSendText(command, response, true, channelError);
}

bool FlashLink::LoadBlock(int32_t block, std::string& errMsg) {
  // The remembered number reflects only loads made here; after ForgetBlock it is -1, and the next
  // load of a real block sends its command again.
  if (block == loadedBlock_) return true;
  std::string response, error;
  if (!Send("FL" + std::to_string(block), response, error)) {
    errMsg = "Unable to load flash memory block (" + error + ")";
    return false;
  }
  if (response != kOk) {
    errMsg = "Unable to load flash memory block ( Resp=" + response + ")";
    return false;
  }
  loadedBlock_ = block;
  return true;
}

// The block wanted must already be loaded, and out must have room for count bytes.
bool FlashLink::ReadBuffer(int32_t offset, int32_t count, uint8_t* out, const QvDsp1Routines& dsp,
                           std::string& errMsg) {
  std::string response, error;
  if (!Send("FR" + std::to_string(offset) + "|" + std::to_string(count), response, error)) {
    errMsg = "Invalid response from device during buffer read - " + error;
    return false;
  }
  // The answer has two digits a byte and two further characters, so 256 bytes need 514. The check
  // precedes the conversion, which is told count but not the length of the answer.
  if (response.size() != 2 * static_cast<size_t>(count) + 2) {
    errMsg = "Invalid response from device during buffer read (incorrect length)";
    return false;
  }
  dsp.cStringByte(response.c_str(), out, 0, count);
  return true;
}

// Keeps two failures apart: a channel error is appended to channelFailure, whereas an answer other
// than "OK" gives wrongResponse alone.
bool FlashLink::OkCommand(const std::string& command, const char* channelFailure,
                          const char* wrongResponse, std::string& errMsg) {
  std::string response, error;
  if (!Send(command, response, error)) {
    errMsg = channelFailure + error;
    return false;
  }
  if (response != kOk) {
    errMsg = wrongResponse;
    return false;
  }
  return true;
}

// The digits go between quotes: bytes 0A and FF at offset 0 are sent as FW0|"0AFF".
bool FlashLink::WriteBuffer(int32_t offset, const uint8_t* bytes, int32_t count,
                            std::string& errMsg) {
  return OkCommand("FW" + std::to_string(offset) + "|\"" +
                       flash::HexUpper(bytes, static_cast<size_t>(count)) + "\"",
                   "Error during buffer write - ",
                   "Invalid response from device during buffer write", errMsg);
}

bool FlashLink::EraseBlock(int32_t block, std::string& errMsg) {
  return OkCommand("FERASE" + std::to_string(block), "Error during flash erase - ",
                   "Invalid response from device during flash erase", errMsg);
}

bool FlashLink::SaveBlock(int32_t block, std::string& errMsg) {
  return OkCommand("FS" + std::to_string(block), "Error during flash save - ",
                   "Invalid response from device during flash save", errMsg);
}

// Reading 256 bytes from 0x7F80 with transfers of 256 starts in block 1 at offset 16256. The first
// piece is cut to the 128 bytes left there, and the other 128 come from block 2 at offset 0.
bool FlashLink::ReadFlash(int32_t address, int32_t count, int32_t maxTransfer,
                          const QvDsp1Routines& dsp, std::vector<uint8_t>& out,
                          std::string& errMsg) {
  // Sized once in advance, so pieces are written straight into place; after a failure the unread
  // part is zero.
  out.assign(static_cast<size_t>(std::max(count, 0)), 0);
  int32_t block = address / flash::kBlockSize;
  int32_t offset = address % flash::kBlockSize;
  if (!LoadBlock(block, errMsg)) return false;
  // At least 1, or the loop would make no progress.
  const int32_t transfer = std::max(maxTransfer, 1);
  for (int32_t done = 0; done < count;) {
    int32_t chunk = std::min({transfer, count - done, flash::kBlockSize - offset});
    if (!ReadBuffer(offset, chunk, out.data() + done, dsp, errMsg)) return false;
    done += chunk;
    offset += chunk;
    // A read ending exactly at a block's end does not load the next block.
    if (offset == flash::kBlockSize && done < count) {
      ++block;
      offset = 0;
      if (!LoadBlock(block, errMsg)) return false;
    }
  }
  return true;
}

}  // namespace qv
