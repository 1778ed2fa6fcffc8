// mod_FTDI: the D2XX calls of the USB transport, with every library failure turned into text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ftdi_api.h"

namespace qv {

struct FtdiDeviceEntry {
  std::string serialNumber;
  std::string description;
  int32_t index = 0;  // position in the library's enumeration
};

// Every function takes the layer to call; a null layer behaves as a library that is not
// installed (every call fails as a call).

// The FTDI devices present, one-based: element 0 is always there and empty. A missing library
// gives the empty list and no error text.
std::vector<FtdiDeviceEntry> A_FTDI_ListDevices(FtdiApi* api, std::string& errText);
bool A_FTDI_Open(FtdiApi* api, const std::string& serialNumber, FT_HANDLE& handle,
                 std::string& errText);
void A_FTDI_Close(FtdiApi* api, FT_HANDLE handle);
void A_FTDI_Purge(FtdiApi* api, FT_HANDLE handle);
// Bytes waiting to be read; 0 when the query fails.
int32_t A_FTDI_GetQueueStatus(FtdiApi* api, FT_HANDLE handle);
// Reads what is waiting, at most maxCount bytes; buffer holds exactly the bytes read.
bool A_FTDI_ReadBytes(FtdiApi* api, FT_HANDLE handle, int32_t maxCount, std::string& buffer,
                      int32_t& bytesRead, std::string& errText);
bool A_FTDI_WriteString(FtdiApi* api, FT_HANDLE handle, const std::string& text,
                        std::string& errText);

}  // namespace qv
