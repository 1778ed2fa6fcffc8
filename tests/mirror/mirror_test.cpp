// A mirror written by qvtool publish, signed by the minisign tool or by publish itself, served
// over HTTPS on loopback (certificate made for the test), and stations that take from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "device_types.h"
#include "minisign_tool.h"
#include "run_program.h"
#include "sim_process.h"
#include "temp_dir.h"
#include "version_package.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// In the order of device types 1, 2 and 3, so index 1 is the QV-4480 archive that the tests below
// alter or leave unsigned.
const std::vector<std::string> kArchives = {"firmware/QV-3310_0001_103.zip",
                                            "firmware/QV-4480_0001_103.zip",
                                            "firmware/QV-3360_0001_103.zip"};

// Data runs from the version database "db" through Publish into mirror_, over the HTTPS server to
// WebCheck, and ends in the data folder of a station. Imported, Requests and the files in
// Station() show what happened on the way. A station is just a folder name below dir_, so a new
// name gives a station with no history.
class Mirror : public ::testing::Test {
 protected:
  // The order matters: the certificate must exist before the server starts with it, and the port
  // file is read only after the server has reported ready.
  void SetUp() override {
    // The address stands in subjectAltName too, because TLS clients look there when they check an
    // IP address against a certificate.
    const auto made =
        RunProgram("/usr/bin/openssl",
                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                    dir_.str() + "/key.pem", "-out", dir_.str() + "/cert.pem", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    for (int32_t type : {1, 2, 3}) AddVersion("db", type, "1.03A");
    keys_ = MakeMinisignKeys(dir_.str(), "quality");
    fs::create_directories(mirror_);
    // The server starts on an empty folder and the tests publish into it afterwards, so it has to
    // serve what is on disk at the time of each request.
    server_ = std::make_unique<SimProcess>(
        HTTPS_SERVER, std::vector<std::string>{
                          "--root", mirror_, "--port-file", dir_.str() + "/port", "--log", log_,
                          "--cert", dir_.str() + "/cert.pem", "--key", dir_.str() + "/key.pem"});
    ASSERT_TRUE(server_->ready());
    domain_ = "127.0.0.1:" + ReadFile(dir_.str() + "/port");
  }

  // The folder is 0001/103 whatever the display text says. Two databases can thus give archives of
  // the same name with different content, which the tampering test uses.
  void AddVersion(const std::string& db, int32_t type, const std::string& display) {
    PackageContents contents = TypicalPackage(type);
    contents.display = display;
    MakeVersion(dir_.str() + "/" + db + "/" + DeviceTypeName(type) + "/0001/103", contents);
  }
  // XDG_DATA_HOME gives each station its own settings, versions and downloads. The CA file lets
  // qvtool accept the certificate made in SetUp, and the offscreen platform lets Qt run without a
  // display.
  ProgramResult Qvtool(std::vector<std::string> args, const std::string& station = "station") {
    return RunProgram(QVTOOL_PATH, args,
                      {{"XDG_DATA_HOME", dir_.str() + "/" + station},
                       {"QVUPDATE_CA_FILE", dir_.str() + "/cert.pem"},
                       {"QT_QPA_PLATFORM", "offscreen"}});
  }
  // Expects success itself, so callers look at the result only for its output. It runs with the
  // data folder of "station", the same one that many of the web checks use.
  ProgramResult Publish(std::vector<std::string> extra = {}, const std::string& db = "db",
                        const std::string& out = "") {
    std::vector<std::string> args{"publish", "--root", dir_.str() + "/" + db, "--out",
                                  out.empty() ? mirror_ : out};
    args.insert(args.end(), extra.begin(), extra.end());
    auto result = Qvtool(args);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    return result;
  }
  // Leaves the exit code to the caller, since many tests expect a refusal.
  ProgramResult WebCheck(const std::string& station, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"web", "check", "--domain", domain_};
    args.insert(args.end(), extra.begin(), extra.end());
    return Qvtool(args, station);
  }
  std::string Station(const std::string& station, const std::string& folder) const {
    return dir_.str() + "/" + station + "/Veltrane/qvUpdate/" + folder;
  }
  // The models whose version 103 the station has.
  std::vector<std::string> Imported(const std::string& station) const {
    // Models are added in type order, so the result can be compared directly with all_ or a part
    // of it.
    std::vector<std::string> models;
    for (int32_t type : {1, 2, 3}) {
      if (fs::exists(Station(station, "Versions/" + DeviceTypeName(type) + "/0001/103/setup.dat")))
        models.push_back(DeviceTypeName(type));
    }
    return models;
  }
  // The paths the server was asked for since the last call.
  std::vector<std::string> Requests() {
    std::vector<std::string> paths;
    // A missing log means that nothing was requested, either since the start or since the last
    // call removed it.
    if (!fs::exists(log_)) return paths;
    std::istringstream lines(ReadFile(log_));
    for (std::string line; std::getline(lines, line);) paths.push_back(line);
    fs::remove(log_);
    return paths;
  }
  std::string Mirrored(const std::string& relative) const { return mirror_ + "/" + relative; }
  std::vector<std::string> MirroredFiles(const std::vector<std::string>& relative) const {
    std::vector<std::string> paths;
    for (const auto& r : relative) paths.push_back(Mirrored(r));
    return paths;
  }

  // Declared first because mirror_ and log_ are built from it. Members are destroyed in reverse
  // order, so the server process object goes before the folder it serves.
  TempDir dir_;
  std::string mirror_ = dir_.str() + "/mirror";
  std::string log_ = dir_.str() + "/requests.log";
  MinisignKeyPair keys_;
  std::unique_ptr<SimProcess> server_;
  std::string domain_;
  const std::vector<std::string> all_{"QV-3310", "QV-4480", "QV-3360"};
};

TEST_F(Mirror, PublishedFolderIsAWebUpdateDomain) {
  Publish({"--newer-release", "9.8.7", "--info-url", "/qvupdate/news.html", "--download-url",
           "/qvupdate/setup.exe"});
  // Compared byte for byte, including the CRLF line ends and the order of the sections, which
  // follows the device types.
  EXPECT_EQ(ReadFile(Mirrored("versions.txt")),
            "[QV-Update]\r\nSoftVrs=9.8.7\r\nInfoPageURL=/qvupdate/news.html\r\n"
            "DownloadURL=/qvupdate/setup.exe\r\n"
            "[QV-3310]\r\nUpdate=/firmware/QV-3310_0001_103.zip\r\n"
            "[QV-4480]\r\nUpdate=/firmware/QV-4480_0001_103.zip\r\n"
            "[QV-3360]\r\nUpdate=/firmware/QV-3360_0001_103.zip\r\n");
  const auto check = WebCheck("station");
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_EQ(Imported("station"), all_) << check.out << check.err;
  // The list holds only paths such as /qvupdate/setup.exe; the check prints them as full https
  // addresses.
  EXPECT_NE(check.out.find("Version 9.8.7 of this program is available: https://"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("/qvupdate/news.html  https://"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("/qvupdate/setup.exe\n"), std::string::npos) << check.out;
}

// Signed by the quality department's minisign (both forms) or by publish itself: accepted, and
// each file's trusted comment is shown.
TEST_F(Mirror, SignedMirrorsAreAccepted) {
  struct Case {
    std::string how;
    std::function<void()> sign;
    std::string comment;  // the beginning of versions.txt's trusted comment
  };
  // The list is signed along with the archives, because a station with a key checks versions.txt
  // as well as each archive.
  std::vector<std::string> signedFiles = kArchives;
  signedFiles.push_back("versions.txt");
  for (const Case& k : std::vector<Case>{
           {"minisign", [&] { MinisignSign(keys_, MirroredFiles(signedFiles), false, "QA ok"); },
            "QA ok"},
           {"minisign -l",
            [&] { MinisignSign(keys_, MirroredFiles(signedFiles), true, "QA legacy"); },
            "QA legacy"},
           {"publish --sign",
            [&] {
              Publish({"--sign", keys_.secretKeyFile});
            },
            "timestamp:"},
       }) {
    SCOPED_TRACE(k.how);
    // Only the content is removed, so signatures of the previous form cannot help the next case.
    // The folder itself stays because the server has it as its root.
    for (const auto& e : fs::directory_iterator(mirror_)) fs::remove_all(e.path());  // served
    // The two minisign cases need finished files to sign. For publish --sign this is an unsigned
    // first run, which the signed run then completes.
    Publish();
    k.sign();
    // A new station for each case, so that archives imported in an earlier one cannot satisfy the
    // check below.
    const std::string station = "station " + k.how;
    const auto check = WebCheck(station, {"--public-key", keys_.publicKeyFile});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_EQ(Imported(station), all_) << check.err;
    EXPECT_NE(check.err.find("versions.txt signed: " + k.comment), std::string::npos) << check.err;
    EXPECT_NE(check.err.find("QV-4480_0001_103.zip signed: " + k.comment), std::string::npos)
        << check.err;
  }
}

TEST_F(Mirror, TamperedArchiveIsRefusedAndTheOthersImported) {
  Publish({"--sign", keys_.secretKeyFile});
  // A healthy archive of the same name, but not the one that was signed.
  AddVersion("altered", 2, "1.03X");
  // Published into a folder of its own, so that the signed mirror keeps its list and signatures.
  // Only the one archive is copied over, and it now lies beside the signature of the original.
  Publish({}, "altered", dir_.str() + "/altered-mirror");
  fs::copy_file(dir_.str() + "/altered-mirror/" + kArchives[1], Mirrored(kArchives[1]),
                fs::copy_options::overwrite_existing);

  const auto check = WebCheck("station", {"--public-key", keys_.publicKeyFile});
  // One refused archive makes the whole check fail with 1, even though the other two are imported.
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(Imported("station"), (std::vector<std::string>{"QV-3310", "QV-3360"}));
  EXPECT_NE(check.err.find("Error while installing new firmware update QV-4480_0001_103.zip"),
            std::string::npos)
      << check.err;
  EXPECT_NE(check.err.find("Signature check of QV-4480_0001_103.zip failed: the signature does "
                           "not match the content"),
            std::string::npos)
      << check.err;
  // A refused archive is removed from the downloads together with its signature, while an accepted
  // one stays there.
  const std::string downloads = Station("station", "Temp/Downloads/QV-4480_0001_103.zip");
  EXPECT_FALSE(fs::exists(downloads));
  EXPECT_FALSE(fs::exists(downloads + ".minisig"));
  EXPECT_TRUE(fs::exists(Station("station", "Temp/Downloads/QV-3310_0001_103.zip")));
}

// Before anything of versions.txt is read it must carry a good signature; otherwise not one
// archive is asked for.
TEST_F(Mirror, RefusedVersionsListFetchesNothing) {
  // A genuine key pair that the station is not given, for the case where the signature itself is
  // good but comes from the wrong signer.
  const MinisignKeyPair other = MakeMinisignKeys(dir_.str(), "other");
  struct Case {
    std::string what;
    std::function<void()> spoil;
    std::string message;
  };
  for (const Case& k : std::vector<Case>{
           {"tampered",
            [&] {
              // The added section is well formed, so only the signature can tell that the list was
              // changed.
              dir_.write("mirror/versions.txt",
                         ReadFile(Mirrored("versions.txt")) + "[QV-3310]\r\nUpdate=/x.zip\r\n");
            },
            "Signature check of versions.txt failed: the signature does not match the content"},
           {"unsigned", [&] { fs::remove(Mirrored("versions.txt.minisig")); },
            "versions.txt is not signed: Error while downloading https://" + domain_ +
                "/versions.txt.minisig: HTTP 404"},
           {"signed by another key", [&] { MinisignSign(other, {Mirrored("versions.txt")}); },
            "Signature check of versions.txt failed: signed with key "},
       }) {
    SCOPED_TRACE(k.what);
    Publish({"--sign", keys_.secretKeyFile});  // the re-run repairs the previous case
    k.spoil();
    // Drops what was logged so far, so that the list compared below holds the requests of this
    // check alone.
    Requests();
    const std::string station = "station " + k.what;
    const auto check = WebCheck(station, {"--public-key", keys_.publicKeyFile});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.err.find(k.message), std::string::npos) << check.err;
    // The same two requests in each case: the list, then its signature. The unsigned case asks for
    // the signature too and gets the 404 named in its message.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"/versions.txt", "/versions.txt.minisig"}));
    EXPECT_TRUE(Imported(station).empty());
  }
}

TEST_F(Mirror, KeysInTheWrongFormAreRefusedBeforeAnyRequest) {
  Publish({"--sign", keys_.secretKeyFile});
  const std::string badFile = dir_.write("bad.pub", "untrusted comment: x\nRWQ-not-base64\n");
  const auto fromFile = WebCheck("station", {"--public-key", badFile});
  EXPECT_EQ(fromFile.exitCode, 1);
  // The message begins with where the key came from: the file name here, the settings key
  // WebUpdatePublicKey further down.
  EXPECT_EQ(fromFile.err, badFile +
                              ": 'RWQ-not-base64' is not a minisign public key (56 base64 "
                              "characters, the second line of a .pub file)\n");
  // The secret key file given where the public one belongs.
  const auto secret = WebCheck("station", {"--public-key", keys_.secretKeyFile});
  EXPECT_EQ(secret.exitCode, 1);
  EXPECT_NE(secret.err.find("is not a minisign public key"), std::string::npos) << secret.err;

  // Without its first character the key has 55 characters instead of 56.
  dir_.write("station/Veltrane/qvUpdate/settings.dat",
             "[OPTIONS]\r\nWebUpdatePublicKey=" + keys_.publicKey.substr(1) + "\r\n");
  const auto fromSettings = WebCheck("station");
  EXPECT_EQ(fromSettings.exitCode, 1);
  EXPECT_NE(fromSettings.err.find("WebUpdatePublicKey: '" + keys_.publicKey.substr(1) +
                                  "' is not a minisign public key"),
            std::string::npos)
      << fromSettings.err;
  // The log has not been read since the test began, so this covers all three refused keys at once.
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(Imported("station").empty());

  // The good key in settings.dat is used without --public-key.
  dir_.write("station/Veltrane/qvUpdate/settings.dat",
             "[OPTIONS]\r\nWebUpdatePublicKey=" + keys_.publicKey + "\r\n");
  const auto good = WebCheck("station");
  EXPECT_EQ(good.exitCode, 0) << good.err;
  EXPECT_EQ(Imported("station"), all_);
}

TEST_F(Mirror, RepublishingUpdatesTheFolderInPlace) {
  // A file that publish did not make; it has to survive both runs.
  dir_.write("mirror/firmware/README.txt", "kept");
  Publish({"--sign", keys_.secretKeyFile});
  // Taken between the two runs: an equal time afterwards shows that the unchanged archive was left
  // alone, not written again with the same bytes.
  const auto kept = fs::last_write_time(Mirrored(kArchives[0]));
  // Removing the model from the database makes its archive and signature in the mirror outdated.
  fs::remove_all(dir_.str() + "/db/QV-4480");

  const auto again = Publish({"--sign", keys_.secretKeyFile});
  // The list has lost a section, so it is written anew, and its old signature would no longer
  // match. The outdated archive goes together with its signature.
  EXPECT_EQ(again.out,
            "Wrote versions.txt\nWrote versions.txt.minisig\n"
            "Removed firmware/QV-4480_0001_103.zip\nRemoved firmware/QV-4480_0001_103.zip.minisig\n"
            "2 file(s) unchanged\n");
  EXPECT_FALSE(fs::exists(Mirrored(kArchives[1])));
  EXPECT_FALSE(fs::exists(Mirrored(kArchives[1] + ".minisig")));
  EXPECT_EQ(fs::last_write_time(Mirrored(kArchives[0])), kept);
  EXPECT_EQ(ReadFile(Mirrored("firmware/README.txt")), "kept");
  EXPECT_EQ(ReadFile(Mirrored("versions.txt")).find("QV-4480"), std::string::npos);

  const auto check = WebCheck("station", {"--public-key", keys_.publicKeyFile});
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_EQ(Imported("station"), (std::vector<std::string>{"QV-3310", "QV-3360"}));
}

TEST_F(Mirror, ManualImportNeedsTheSignatureBeside) {
  Publish({"--sign", keys_.secretKeyFile});
  // Only the signature is removed; the archive itself is still the good one.
  fs::remove(Mirrored(kArchives[1] + ".minisig"));
  struct Case {
    std::string archive;
    int exitCode;
    std::string err;
  };
  for (const Case& k : std::vector<Case>{
           {kArchives[0], 0, ""},
           {kArchives[1], 1, "QV-4480_0001_103.zip is not signed: QV-4480_0001_103.zip.minisig - "},
       }) {
    // Imports into a database of its own, so that the later look at "station" sees only what came
    // through the Imports folder.
    const auto imported = Qvtool({"db", "import", "--root", dir_.str() + "/station-db",
                                  "--public-key", keys_.publicKeyFile, Mirrored(k.archive)});
    EXPECT_EQ(imported.exitCode, k.exitCode) << k.archive << imported.err;
    // An empty text is a prefix of anything, so for the good archive the exit code and the
    // setup.dat check below decide.
    EXPECT_TRUE(imported.err.starts_with(k.err)) << imported.err;
  }
  EXPECT_TRUE(fs::exists(dir_.str() + "/station-db/QV-3310/0001/103/setup.dat"));
  EXPECT_FALSE(fs::exists(dir_.str() + "/station-db/QV-4480"));
  EXPECT_TRUE(fs::exists(Mirrored(kArchives[1])));  // the user's file stays

  // Archives waiting in the Imports folder, taken when any qvtool command starts the program's
  // core, follow the key of settings.dat.
  dir_.write("station/Veltrane/qvUpdate/settings.dat",
             "[OPTIONS]\r\nWebUpdatePublicKey=" + keys_.publicKey + "\r\n");
  fs::create_directories(Station("station", "Imports"));
  // The first archive goes in with its signature and the second without, so exactly one of them
  // can be taken. The firmware/ part of the name is dropped on copying.
  for (const auto& archive : {kArchives[0], kArchives[0] + ".minisig", kArchives[1]}) {
    fs::copy_file(Mirrored(archive),
                  Station("station", "Imports/" + fs::path(archive).filename().string()));
  }
  // The search serves only to start the program, so its exit code is not looked at.
  const auto search = Qvtool({"search", "--ports", "COM99"});
  EXPECT_EQ(Imported("station"), std::vector<std::string>{"QV-3310"}) << search.err;
  // No import command was given, so the refusal is looked for in the station's errors.txt.
  const std::string errors = ReadFile(Station("station", "errors.txt"));
  EXPECT_NE(errors.find("QV-4480_0001_103.zip is not signed"), std::string::npos) << errors;
}

}  // namespace
}  // namespace qv::test
