/*
 * Sets up a private PostgreSQL server in a new temporary folder and takes it down again. The
 * constructor finds the programs, makes the folder, runs initdb, adds the configuration and starts
 * the server, and it leaves at the first step that fails with the reason in problem_. The server's
 * programs go through Run, which switches to the postgres user under root and notes a failure in
 * that same field.
 */
#include "pg_cluster.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "run_program.h"

namespace qv::test {

namespace {

constexpr const char* kRunUser = "/usr/sbin/runuser";

// The newest installed server's program folder ("" when none is installed).
std::string ServerBin() {
  std::string best;
  std::error_code ec;
  // With the error code argument a missing folder gives an empty loop instead of an exception, so
  // the result stays "".
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    const auto bin = entry.path() / "bin";
    if (std::filesystem::exists(bin / "initdb") && bin.string() > best) best = bin.string();
  }
  return best;
}

}  // namespace

PgCluster::PgCluster() {
  bin_ = ServerBin();
  if (bin_.empty()) {
    problem_ = "no PostgreSQL server installed (/usr/lib/postgresql/*/bin/initdb)";
    return;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "qvpg-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    problem_ = "no temporary folder";
    return;
  }
  folder_ = pattern;
  // mkdtemp makes the folder accessible to its owner alone, so under root it must be handed to
  // postgres before initdb, run as that user, can write there.
  if (::geteuid() == 0) {
    const passwd* postgres = ::getpwnam("postgres");
    if (!postgres || ::chown(folder_.c_str(), postgres->pw_uid, postgres->pw_gid) != 0) {
      problem_ = "running as root, and there is no postgres user to run the server";
      return;
    }
  }
  if (!Run(bin_ + "/initdb", {"-D", folder_ + "/data", "-U", "postgres", "--auth=trust",
                              "--no-sync", "-E", "UTF8", "--locale=C"})) {
    return;
  }
  std::ofstream conf(folder_ + "/data/postgresql.conf", std::ios::app);
  // Appended after what initdb wrote, because the last entry for a setting counts. The empty
  // listen_addresses turns TCP off; the port still matters, as it is part of the socket file's
  // name.
  conf << "listen_addresses = ''\nunix_socket_directories = '" << folder_
       << "'\nport = 5432\nfsync = off\n";
  conf.close();
  Start();
}

PgCluster::~PgCluster() {
  if (running_) Stop();
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
}

bool PgCluster::Run(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> all = args;
  std::string path = program;
  if (::geteuid() == 0) {
    // The "--" ends runuser's own options, so that -D and the like reach the program.
    all.insert(all.begin(), {"-u", "postgres", "--", program});
    path = kRunUser;
  }
  const ProgramResult result = RunProgram(path, all);
  if (result.exitCode != 0) {
    problem_ = program + " failed: " + result.err + result.out;
    return false;
  }
  return true;
}

bool PgCluster::Start() {
  running_ = Run(bin_ + "/pg_ctl",
                 {"start", "-w", "-D", folder_ + "/data", "-l", folder_ + "/server.log"});
  return running_;
}

bool PgCluster::Stop() {
  const bool stopped = Run(bin_ + "/pg_ctl", {"stop", "-w", "-m", "fast", "-D", folder_ + "/data"});
  if (stopped) running_ = false;
  return stopped;
}

std::string PgCluster::Uri() const {
  return "postgresql://postgres@/postgres?host=" + folder_ + "&port=5432";
}

}  // namespace qv::test
