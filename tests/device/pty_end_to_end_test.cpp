// Identification over the real serial path: qvtool talks through QSerialPort to qvsim's
// pseudo-terminal, speed changes included.
#include <gtest/gtest.h>

#include "flash_image.h"
#include "run_program.h"
#include "sim_process.h"
#include "temp_dir.h"

namespace qv::test {
namespace {

TEST(PtyEndToEnd, IdentifyThroughQvsim) {
  TempDir dir;
  const std::string link = dir.str() + "/com3";
  SimProcess sim(QVSIM_PATH, {"--model", "QV-4480", "--link", link});
  ASSERT_TRUE(sim.ready());
  const auto result = RunProgram(QVTOOL_PATH, {"identify", "COM3", "--json"},
                                 {{"QVUPDATE_PORTS", "COM3=" + link},
                                  {"XDG_DATA_HOME", dir.str() + "/data"},
                                  {"QT_QPA_PLATFORM", "offscreen"}});
  sim.stop();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  for (const char* field :
       {R"("model": "QV-4480")", R"("mode": "bootloader")", R"("unitId": "10A3F00000000001")",
        R"("serialNumber": "SN001234")", R"("imageNumber": 102)", R"("status": 0)",
        R"("calibrationSaved": true)", R"("name": "4480R102A.X")", R"("errors": [)"}) {
    EXPECT_NE(result.out.find(field), std::string::npos) << field << "\n" << result.out;
  }
  const auto calibration = sim::CalibrationFile("10A3F00000000001");
  std::string expected = std::to_string(calibration.fileId) + "\r\n" +
                         std::to_string(calibration.items.size()) + "\r\n";
  for (const auto& item : calibration.items) {
    expected += std::to_string(item.id) + ",-1," + std::to_string(item.type) + "," +
                std::to_string(item.data.size()) + "\r\n" + item.data + "\r\n";
  }
  EXPECT_EQ(ReadFile(dir.str() + "/data/Veltrane/qvUpdate/Backup/10A3F00000000001.apf"), expected);
}

TEST(PtyEndToEnd, NothingOnThePort) {
  TempDir dir;
  const auto result = RunProgram(
      QVTOOL_PATH, {"identify", "COM3"},
      {{"QVUPDATE_PORTS", "COM3=" + dir.str() + "/none"}, {"XDG_DATA_HOME", dir.str() + "/data"}});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("Unable to open COM3 - "), std::string::npos) << result.err;
}

}  // namespace
}  // namespace qv::test
