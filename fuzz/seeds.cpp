// Writes the seeds that come from the emulator into a corpus folder:
//   device_answers/  what typical units answer while they are identified and upgraded
//   sim_commands/    what the host sends them meanwhile
//   file_image/      the file images of a typical unit's flash
//   sim_flash/       flash descriptions, and flash contents from the directory on
//   flash_text_form/ the files of a typical unit in their text form on disk
// Usage: fuzz_seeds CORPUS-FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "answer_script.h"
#include "com_generic.h"
#include "device_session.h"
#include "emulator.h"
#include "flash_text_form.h"
#include "scratch.h"

namespace fs = std::filesystem;
using namespace qv;

namespace {

// The emulator's port, keeping each answer: the bytes received after each command up to the
// next one.
class RecordingPort final : public SerialPort {
 public:
  RecordingPort(std::unique_ptr<SerialPort> inner, std::vector<std::string>& answers)
      : inner_(std::move(inner)), answers_(answers) {
    inner_->onReadyRead = [this] {
      if (onReadyRead) onReadyRead();
    };
  }
  bool open(const SerialSettings& settings, std::string& error) override {
    return inner_->open(settings, error);
  }
  void close() override { inner_->close(); }
  bool isOpen() const override { return inner_->isOpen(); }
  void write(const std::string& bytes) override {
    if (bytes.find('\r') != std::string::npos) answers_.emplace_back();
    inner_->write(bytes);
  }
  int64_t bytesToWrite() const override { return inner_->bytesToWrite(); }
  std::string readAll() override {
    std::string bytes = inner_->readAll();
    if (!answers_.empty()) answers_.back() += bytes;
    return bytes;
  }
  void setBreak(bool on) override { inner_->setBreak(on); }
  void clear() override { inner_->clear(); }

 private:
  std::unique_ptr<SerialPort> inner_;
  std::vector<std::string>& answers_;
};

class RecordingPorts final : public SerialPortProvider {
 public:
  RecordingPorts(SerialPortProvider& inner, std::vector<std::string>& answers)
      : inner_(inner), answers_(answers) {}
  std::unique_ptr<SerialPort> create(int32_t n) override {
    auto port = inner_.create(n);
    return port ? std::make_unique<RecordingPort>(std::move(port), answers_) : nullptr;
  }

 private:
  SerialPortProvider& inner_;
  std::vector<std::string>& answers_;
};

void WriteSeed(const fs::path& folder, const std::string& name, const std::string& bytes) {
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary) << bytes;
}

// The unit's answers while it is identified and upgraded, and the commands it heard.
std::string Session(sim::InstrumentConfig config, std::string& commands) {
  fuzz::Scratch::Get().Reset(true);
  fuzz::AnswerScript script;
  script.deviceType = static_cast<int32_t>(config.model);
  VirtualClock clock;
  sim::Instrument unit(std::move(config));
  sim::SimPortProvider simPorts(clock);
  simPorts.attach(3, unit);
  RecordingPorts ports(simPorts, script.answers);
  auto com = std::make_shared<cls_QVComGeneric>(clock, ports);
  std::string error;
  com->A_ComOpen("LINK=COM3\r\nBAUD=9600\r\nTIMEOUT=1000", error);
  fuzz::RunDeviceSession(script.deviceType, std::move(com));
  commands = std::string(1, static_cast<char>(script.deviceType - 1));
  for (const std::string& command : unit.commands()) commands += command + '\r';
  return fuzz::FormatAnswerScript(script);
}

std::string TextForm(const sim::FlashFile& file) {
  std::vector<FlashItem> items;
  for (const sim::FlashItem& item : file.items) {
    items.push_back({true, item.id, item.type, item.data, ItemLengthFor(item.type, item.data, 0)});
  }
  return FormatTextForm(static_cast<int32_t>(file.fileId), items);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path corpus = argv[1];
  for (const sim::Model model : {sim::Model::QV3310, sim::Model::QV4480, sim::Model::QV3360}) {
    const std::string name = sim::ProfileFor(model).name;
    sim::InstrumentConfig config = sim::DefaultConfig(model);
    std::string commands;
    WriteSeed(corpus / "device_answers", name + "-application", Session(config, commands));
    WriteSeed(corpus / "sim_commands", name + "-application", commands);
    config.start = sim::StartMode::Bootloader;
    WriteSeed(corpus / "device_answers", name + "-bootloader", Session(config, commands));
    WriteSeed(corpus / "sim_commands", name + "-bootloader", commands);
    config = sim::DefaultConfig(model);
    config.applicationNumber = 2;
    WriteSeed(corpus / "device_answers", name + "-application2", Session(config, commands));

    const auto files = sim::TypicalFlashFiles(model, config.unitId);
    WriteSeed(corpus / "sim_flash", name + ".txt", sim::DescribeFiles(files));
    std::string flash, error;
    if (sim::BuildFlash(files, flash, error)) {
      flash.erase(0, sim::kDirectoryAddress);
      flash.erase(flash.find_last_not_of('\xFF') + 1);
      WriteSeed(corpus / "sim_flash", name + ".bin", flash);
    }
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string stem = name + "-" + std::to_string(i);
      WriteSeed(corpus / "file_image", stem, sim::EncodeFileImage(files[i]));
      WriteSeed(corpus / "flash_text_form", stem + ".apf", TextForm(files[i]));
    }
  }
  return 0;
}
