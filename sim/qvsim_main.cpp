// qvsim: emulated QV-3310, QV-4480 and QV-3360 instruments on pseudo-terminals, for using and
// testing the update utility without hardware.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "instrument.h"
#include "instrument_config.h"
#include "pty_runner.h"

namespace {

using qv::sim::InstrumentConfig;

// Written by the signal handler and read by PtyRunner::run. This type is what a handler may
// portably write.
volatile std::sig_atomic_t gStop = 0;

// Set by SIGUSR1 and cleared by the runner once it notices; signals arriving before that count as
// one power cycle.
volatile std::sig_atomic_t gPowerCycle = 0;

void OnStopSignal(int) {
  gStop = 1;
}
void OnPowerSignal(int) {
  gPowerCycle = 1;
}

// One instrument as requested by the user. The flags record which settings were given explicitly,
// which the values in config cannot show because they have defaults.
struct UnitSetup {
  InstrumentConfig config;
  bool hasModel = false;
  bool unitIdSet = false;
  bool serialSet = false;
  std::string link, flashFile, dumpFile, logFile;
};

struct Settings {
  std::vector<UnitSetup> setups;
  bool wireTiming = false;
  bool verbose = false;
  bool exitWithParent = false;
};

const char kUsage[] =
    "Usage: qvsim [--config FILE] [--verbose] [--wire-timing] [--exit-with-parent]\n"
    "             --model MODEL [instrument options] [--model MODEL [...]]\n"
    "\n"
    "Serves emulated QV-3310, QV-4480 and QV-3360 instruments, each on its own pseudo-terminal,\n"
    "until SIGTERM or SIGINT. A host opens the pty (or its link) like a serial port; it is\n"
    "answered only at the instrument's current line speed (9600 or 115200 baud). SIGUSR1\n"
    "switches every instrument off and on again (its bootloader then prints its banner).\n"
    "\n"
    "Options:\n"
    "  --help            this text\n"
    "  --config FILE     instruments from a file: a line [instrument] starts each one, then\n"
    "                    'key = value' lines with the instrument options below (no dashes)\n"
    "  --verbose         print every command, answer and event on standard error\n"
    "  --wire-timing     each byte takes 10/baud seconds on the line, both ways\n"
    "  --exit-with-parent  stop as on SIGTERM when the process that started qvsim ends\n"
    "\n"
    "Instrument options (for the instrument of the last --model):\n"
    "  link              symbolic link to create to the pty, e.g. /tmp/qv-com1\n"
    "  flash             initial flash contents from a description file (lines\n"
    "                    'file TYPE NUMBER' and 'item ID TYPE DATA')\n"
    "  dump              write the flash contents to this file at exit\n"
    "  log               write the traffic log to this file at exit\n";

// Lists the instrument options that stand alone. ParseArguments needs this to avoid taking the
// following argument as their value: in "--no-banner --link x" the link option must survive.
bool TakesNoValue(const std::string& key) {
  return key == "no-banner" || key == "corrupt-calibration" || key == "flash-empty" ||
         key == "flash-erased";
}

// Shared by the command line and configuration files, so both accept the same instrument keys.
// File paths and the link are kept in the setup; any other key goes to ApplyOption, which reports
// unknown ones.
bool ApplyKey(UnitSetup& setup, const std::string& key, const std::string& value,
              std::string& error) {
  // The model has to come first in each setup, whichever source the keys come from.
  if (key != "model" && !setup.hasModel) {
    error = key + " needs a model first";
    return false;
  }
  if (key == "link") {
    setup.link = value;
  } else if (key == "flash") {
    setup.flashFile = value;
  } else if (key == "dump") {
    setup.dumpFile = value;
  } else if (key == "log") {
    setup.logFile = value;
  } else if (!qv::sim::ApplyOption(setup.config, key, value, error)) {
    return false;
  }
  // Recorded only after the value was accepted, so a rejected model does not count as given.
  if (key == "model") setup.hasModel = true;
  if (key == "unit-id") setup.unitIdSet = true;
  if (key == "serial") setup.serialSet = true;
  return true;
}

std::string Trim(const std::string& text) {
  // Carriage returns are stripped as well, so files with CRLF line ends read the same.
  const size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

bool ReadText(const std::string& path, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}

bool ReadConfigFile(const std::string& path, Settings& settings, std::string& error) {
  std::string text;
  if (!ReadText(path, text, error)) return false;
  const size_t slash = path.rfind('/');
  // Keeps the trailing slash: "units/lab.conf" gives "units/", and a bare file name gives an empty
  // folder.
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (line == "[instrument]") {
      // The new setup has no model yet; the section's own model line must supply it before other
      // keys.
      settings.setups.emplace_back();
      continue;
    }
    if (settings.setups.empty()) {
      error = where + "setting outside an [instrument] section";
      return false;
    }
    // Without an equals sign the whole line becomes the key and the value stays empty, which is
    // how a bare "no-banner" line works.
    const size_t equals = line.find('=');
    const std::string key = Trim(line.substr(0, equals));
    std::string value = equals == std::string::npos ? "" : Trim(line.substr(equals + 1));
    // A relative flash path is taken from the configuration file's folder. The link, dump and log
    // paths are left as written and so depend on the working directory.
    if (key == "flash" && !value.empty() && value[0] != '/') value = folder + value;
    if (!ApplyKey(settings.setups.back(), key, value, error)) {
      error = where + error;
      return false;
    }
  }
  return true;
}

// 0 to run, 2 on a usage error (message in error), 3 for --help.
int ParseArguments(int argc, char** argv, Settings& settings, std::string& error) {
  // Options are handled strictly left to right, since an instrument option applies to the last
  // setup that exists at that point.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return 3;
    if (arg.rfind("--", 0) != 0) {
      error = "unexpected argument '" + arg + "'";
      return 2;
    }
    std::string key = arg.substr(2), value;
    const size_t equals = key.find('=');
    // Accepts both spellings: "--link=/tmp/a" is split here into "link" and "/tmp/a", while
    // "--link /tmp/a" takes its value from the next argument below.
    const bool inlineValue = equals != std::string::npos;
    if (inlineValue) {
      value = key.substr(equals + 1);
      key.resize(equals);
    }
    if (key == "verbose" || key == "wire-timing" || key == "exit-with-parent") {
      (key == "verbose"       ? settings.verbose
       : key == "wire-timing" ? settings.wireTiming
                              : settings.exitWithParent) = true;
      continue;
    }
    if (!inlineValue && !TakesNoValue(key)) {
      if (i + 1 >= argc) {
        error = "--" + key + " needs a value";
        return 2;
      }
      value = argv[++i];
    }
    if (key == "config") {
      // Instruments from the file join the same list, so instrument options after --config change
      // the file's last one until a --model starts another.
      if (!ReadConfigFile(value, settings, error)) return 2;
      continue;
    }
    // The setup is created before its value is checked; a bad model name ends parsing, so the
    // half-made entry is not used.
    if (key == "model") settings.setups.emplace_back();
    if (settings.setups.empty()) {
      error = "--" + key + " needs a --model before it";
      return 2;
    }
    if (!ApplyKey(settings.setups.back(), key, value, error)) return 2;
  }
  if (settings.setups.empty()) {
    error = "no instrument given (use --model)";
    return 2;
  }
  std::set<std::string> links;
  for (const UnitSetup& setup : settings.setups) {
    // Reached when a configuration file has an [instrument] section without settings.
    if (!setup.hasModel) {
      error = "an instrument without a model";
      return 2;
    }
    // PtyRunner::add replaces an existing symbolic link, so a second unit with the same link would
    // silently take over the first one's.
    if (!setup.link.empty() && !links.insert(setup.link).second) {
      error = "link " + setup.link + " given to two instruments";
      return 2;
    }
  }
  return 0;
}

// Units after the first get their own unit ID and serial number unless given one, so that their
// calibration backups do not share a file.
void GiveOwnIdentity(UnitSetup& setup, size_t index) {
  InstrumentConfig& config = setup.config;
  if (!setup.unitIdSet) {
    char id[32];
    // The index is zero-based: the second unit gets 2 in eleven hex digits, "10A3F00000000002",
    // the same 16 characters as the default ID.
    std::snprintf(id, sizeof id, "10A3F%011zX", index + 1);
    // Goes through SetUnitId because a factory calibration carries the ID too; assigning the field
    // alone would leave the two different.
    qv::sim::SetUnitId(config, id);
  }
  // The leading 1 keeps the zeros until substr removes it: index 1 gives 1001235, then "001235",
  // so "SN001235".
  if (!setup.serialSet) config.serialNumber = "SN" + std::to_string(1001234 + index).substr(1);
}

bool LoadFlash(UnitSetup& setup, std::string& error) {
  // Without a flash file the contents set up by the model and its options stay.
  if (setup.flashFile.empty()) return true;
  std::string text;
  if (!ReadText(setup.flashFile, text, error)) return false;
  if (!qv::sim::ParseFlashDescription(text, setup.config.flashFiles, error)) {
    error = setup.flashFile + ": " + error;
    return false;
  }
  // A loaded description wins over an earlier flash-erased option, which would otherwise leave the
  // unit without a file system.
  setup.config.flashErased = false;
  return true;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

// Parses the settings, builds the instruments, serves them until a stop signal, then writes the
// requested dumps and logs. Exits with 2 for a usage error and 1 for a failure in setup or in
// writing those files.
int main(int argc, char** argv) {
  Settings settings;
  std::string error;
  const int parsed = ParseArguments(argc, argv, settings, error);
  if (parsed == 3) {
    std::cout << kUsage << qv::sim::OptionHelp();
    return 0;
  }
  if (parsed != 0) {
    std::cerr << "qvsim: " << error << "\nTry 'qvsim --help'.\n";
    return 2;
  }

  // Declared before the runner, which keeps plain pointers to the instruments, so they outlive it.
  std::vector<std::unique_ptr<qv::sim::Instrument>> instruments;
  for (size_t i = 0; i < settings.setups.size(); ++i) {
    UnitSetup& setup = settings.setups[i];
    // Identity comes before the flash file: SetUnitId then works on the configured flash and does
    // not touch contents loaded from a description.
    if (i > 0) GiveOwnIdentity(setup, i);
    if (!LoadFlash(setup, error)) {
      std::cerr << "qvsim: " << error << "\n";
      return 1;
    }
    instruments.push_back(std::make_unique<qv::sim::Instrument>(setup.config));
    if (!instruments.back()->setupError().empty()) {
      std::cerr << "qvsim: flash contents: " << instruments.back()->setupError() << "\n";
      return 1;
    }
  }

  qv::sim::PtyRunner::Options options;
  options.wireTiming = settings.wireTiming;
  if (settings.verbose) {
    // The index matches the instruments list because the units are added to the runner in the same
    // order.
    options.trace = [&](size_t index, const qv::sim::TrafficEntry& entry) {
      std::cerr << "[" << index + 1 << " " << instruments[index]->profile().name << "] "
                << qv::sim::FormatTraffic({entry}) << std::flush;
    };
  }
  options.powerCycle = &gPowerCycle;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  action.sa_handler = OnPowerSignal;
  sigaction(SIGUSR1, &action, nullptr);
  // If the reader of standard output or standard error goes away, a write then fails instead of
  // ending the process, so the links are still removed and the dumps written.
  std::signal(SIGPIPE, SIG_IGN);
  // A test or script that is killed must not leave its emulated units behind.
  if (settings.exitWithParent && (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() == 1)) {
    // The death signal covers a parent that ends after the prctl call; a parent ID of 1 is taken
    // to mean it had already ended.
    return 1;
  }

  int status = 0;
  {
    // The inner scope destroys the runner, closing the ptys and removing the links, before the
    // dumps are written and "stopped" is printed.
    qv::sim::PtyRunner runner(options);
    for (size_t i = 0; i < instruments.size(); ++i) {
      std::string slave;
      if (!runner.add(*instruments[i], settings.setups[i].link, slave, error)) {
        std::cerr << "qvsim: " << error << "\n";
        return 1;
      }
      std::cout << instruments[i]->profile().name << " " << instruments[i]->config().unitId
                << " on " << slave;
      if (!settings.setups[i].link.empty()) std::cout << " linked at " << settings.setups[i].link;
      std::cout << "\n";
    }
    // Printed after the last pty and link exist, and flushed by endl, so a script reading through
    // a pipe can wait for this line before opening one.
    std::cout << "ready" << std::endl;
    runner.run(gStop);
  }

  // A file that cannot be written changes the exit status but does not keep the remaining ones
  // from being written.
  for (size_t i = 0; i < instruments.size(); ++i) {
    const UnitSetup& setup = settings.setups[i];
    if (!setup.dumpFile.empty() &&
        !WriteText(setup.dumpFile, qv::sim::DescribeFlash(instruments[i]->flash()))) {
      std::cerr << "qvsim: cannot write " << setup.dumpFile << "\n";
      status = 1;
    }
    if (!setup.logFile.empty() &&
        !WriteText(setup.logFile, qv::sim::FormatTraffic(instruments[i]->traffic()))) {
      std::cerr << "qvsim: cannot write " << setup.logFile << "\n";
      status = 1;
    }
  }
  std::cout << "stopped" << std::endl;
  return status;
}
