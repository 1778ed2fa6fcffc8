// The instrument emulator in one include: instruments (instrument.h), their configuration
// (instrument_config.h), flash images (flash_image.h), boot records (tekhex.h), and the
// in-process attachments on a virtual clock: serial ports (sim_serial.h) and FTDI USB
// converters (sim_ftdi.h).
#pragma once

#include "flash_image.h"
#include "instrument.h"
#include "instrument_config.h"
#include "line_speed.h"
#include "profile.h"
#include "sim_ftdi.h"
#include "sim_serial.h"
#include "tekhex.h"
