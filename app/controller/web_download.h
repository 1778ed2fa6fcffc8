// frm_WebDownload: the download queue of the web check, one transfer after the other, each
// kept in memory or written to a file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "http_client.h"

namespace qv {

// Entry states.
inline constexpr int32_t kDownloadWaiting = 1;
inline constexpr int32_t kDownloadDone = 3;
inline constexpr int32_t kDownloadFailed = 4;

// The most a body may have: versions.txt in memory, an archive on disk.
inline constexpr int64_t kMaxMemoryDownload = 1 << 20;
inline constexpr int64_t kMaxFileDownload = 64 << 20;

// The status code and text of a response's header text: 500 "No HTTP Headers In Response"
// when there is none.
void ParseStatusLine(const std::string& headers, int32_t& code, std::string& text);
// The status line that ParseStatusLine reads as code and text (text without "\r\n").
std::string StatusLine(int32_t code, const std::string& text);

class frm_WebDownload {
 public:
  // client may be null: every transfer then fails.
  explicit frm_WebDownload(HttpClient* client) : client_(client) {}
  ~frm_WebDownload();
  frm_WebDownload(const frm_WebDownload&) = delete;
  frm_WebDownload& operator=(const frm_WebDownload&) = delete;

  void A_ClearDownloadQueue();
  void A_QueueFileForDownload(const std::string& url, const std::string& fileName);
  void A_DownloadFiles();
  void A_CancelDownloads();
  int32_t prop_NumDownloadFiles() const { return static_cast<int32_t>(entries_.size()); }
  int32_t prop_DownloadFileStatus(int32_t index, std::string& errorMsg) const;
  std::string prop_DownloadURL(int32_t index) const;
  std::string prop_DownloadedFileName(int32_t index) const;
  std::string prop_DownloadedFileName_NoPath(int32_t index) const;
  int32_t prop_MemContentLength(int32_t index) const;
  std::string prop_MemContents(int32_t index) const;
  std::string prop_MemContentsAsString(int32_t index) const { return prop_MemContents(index); }
  bool prop_SuppressEvents() const { return suppressEvents_; }
  void prop_SuppressEvents(bool value) { suppressEvents_ = value; }
  bool prop_DownloadInProgress() const { return inProgress_; }

  // Events.
  std::function<void(int32_t downloadingFile, int32_t totalFiles)> DownloadStatus;
  std::function<void()> DownloadComplete;

 private:
  struct Entry {
    std::string url;
    std::string fileName;
    std::string data;
    int32_t status = kDownloadWaiting;
    std::string errorMsg;
  };
  const Entry* at(int32_t index) const;
  bool pending(const Entry& e) const { return e.status == kDownloadWaiting && !e.url.empty(); }
  void startNext();
  void onError(int32_t code, const std::string& text);
  void onCompleted(const std::string& headers);
  // Reads the body into the entry's data or file; false with the entry failed.
  bool readBody(Entry& entry);
  void raiseComplete();

  HttpClient* client_;
  std::vector<Entry> entries_;
  size_t position_ = 0;  // 1-based position of the entry in transfer; 0 before the first
  int32_t batchCount_ = 0;
  bool inProgress_ = false;
  bool suppressEvents_ = false;
  uint64_t transfer_ = 0;  // tells the handlers of an abandoned transfer from the current one
};

}  // namespace qv
