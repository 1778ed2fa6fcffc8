/*
 * Works through a queue of downloads one at a time, driven by the callbacks of the HTTP client.
 * A_DownloadFiles starts the batch, startNext hands the next waiting entry to the client, and
 * onError or onCompleted records the outcome and calls startNext again. A failed entry therefore
 * does not stop the ones after it. At the end of the queue inProgress_ drops and completion is
 * raised. Callers number entries from 1.
 */
#include "web_download.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "text.h"

namespace qv {

namespace {

constexpr size_t kChunkBytes = 2048;

}  // namespace

void ParseStatusLine(const std::string& headers, int32_t& code, std::string& text) {
  // These defaults stand for empty headers and for a first line without a second piece. "HTTP/1.1
  // 404 Not Found" gives 404 and "Not Found", the text being joined again from its pieces.
  code = 500;
  text = "No HTTP Headers In Response";
  if (headers.empty()) return;
  const std::string first = headers.substr(0, headers.find("\r\n"));
  const std::vector<std::string> pieces = Split(first, " ");
  if (pieces.size() < 2) return;
  code = 0;
  for (char c : pieces[1]) {
    // Stopping once the code has passed 99999 keeps it at six digits or fewer, so a long run of
    // digits cannot overflow the int32_t.
    if (c < '0' || c > '9' || code > 99999) break;
    code = code * 10 + (c - '0');
  }
  text.clear();
  for (size_t i = 2; i < pieces.size(); ++i) text += (i > 2 ? " " : "") + pieces[i];
}

std::string StatusLine(int32_t code, const std::string& text) {
  return "HTTP/1.1 " + std::to_string(code) + (text.empty() ? "" : " " + text);
}

frm_WebDownload::~frm_WebDownload() {
  // The handlers given to the client hold a pointer to this object, so a running transfer is
  // cancelled before the object goes.
  if (inProgress_ && client_) client_->Cancel();
}

const frm_WebDownload::Entry* frm_WebDownload::at(int32_t index) const {
  // The one range check for the accessors, which turn null into an empty value or a failed status.
  if (index < 1 || index > prop_NumDownloadFiles()) return nullptr;
  return &entries_[static_cast<size_t>(index - 1)];
}

void frm_WebDownload::A_ClearDownloadQueue() {
  entries_.clear();
}

void frm_WebDownload::A_QueueFileForDownload(const std::string& url, const std::string& fileName) {
  entries_.push_back({url, fileName, "", kDownloadWaiting, ""});
}

int32_t frm_WebDownload::prop_DownloadFileStatus(int32_t index, std::string& errorMsg) const {
  const Entry* e = at(index);
  if (!e) {
    errorMsg = "Index out of bounds";
    return kDownloadFailed;
  }
  errorMsg = e->errorMsg;
  return e->status;
}

std::string frm_WebDownload::prop_DownloadURL(int32_t index) const {
  const Entry* e = at(index);
  return e ? e->url : "";
}

std::string frm_WebDownload::prop_DownloadedFileName(int32_t index) const {
  const Entry* e = at(index);
  return e ? e->fileName : "";
}

std::string frm_WebDownload::prop_DownloadedFileName_NoPath(int32_t index) const {
  const Entry* e = at(index);
  return e ? BareName(e->fileName) : "";
}

int32_t frm_WebDownload::prop_MemContentLength(int32_t index) const {
  const Entry* e = at(index);
  return e ? static_cast<int32_t>(e->data.size()) : 0;
}

std::string frm_WebDownload::prop_MemContents(int32_t index) const {
  const Entry* e = at(index);
  return e ? e->data : "";
}

void frm_WebDownload::A_DownloadFiles() {
  if (inProgress_) return;
  batchCount_ = 0;
  for (const auto& e : entries_) batchCount_ += pending(e) ? 1 : 0;
  // With nothing waiting, completion is still raised, so a listener sees an end to every batch
  // that is started.
  if (batchCount_ == 0) {
    raiseComplete();
    return;
  }
  position_ = 0;
  inProgress_ = true;
  startNext();
}

void frm_WebDownload::A_CancelDownloads() {
  // Raised before Cancel, so a handler that the client calls from within it already counts as
  // stale. A cancelled batch raises no completion.
  ++transfer_;
  if (client_) client_->Cancel();
  inProgress_ = false;
}

void frm_WebDownload::raiseComplete() {
  if (!suppressEvents_ && DownloadComplete) DownloadComplete();
}

void frm_WebDownload::startNext() {
  while (position_ < entries_.size() && !pending(entries_[position_])) ++position_;
  // position_ is now the 0-based index of the next entry, or the queue's end.
  if (position_ >= entries_.size()) {
    inProgress_ = false;
    raiseComplete();
    return;
  }
  // The 1-based number of the entry just finished is also the 0-based index of the next, which is
  // why the search above can start at position_ unchanged.
  ++position_;  // 1-based from here on
  Entry& entry = entries_[position_ - 1];
  if (!suppressEvents_ && DownloadStatus) {
    DownloadStatus(static_cast<int32_t>(position_), batchCount_);
  }
  const uint64_t transfer = ++transfer_;
  if (!client_) {
    // onError goes on to the next entry, so without a client the whole queue fails entry by entry
    // and the batch still completes.
    onError(0, "No HTTP client is available");
    return;
  }
  client_->Get(entry.url, entry.fileName.empty() ? kMaxMemoryDownload : kMaxFileDownload,
               {[this, transfer](int32_t code, const std::string& text) {
                  if (transfer == transfer_) onError(code, text);
                },
                [this, transfer](const std::string& headers) {
                  if (transfer == transfer_) onCompleted(headers);
                }});
}

void frm_WebDownload::onError(int32_t code, const std::string& text) {
  if (position_ >= 1 && position_ <= entries_.size()) {
    Entry& entry = entries_[position_ - 1];
    entry.status = kDownloadFailed;
    entry.errorMsg = "Failed to download " + entry.url + " : " + std::to_string(code) + " " + text;
  }
  startNext();
}

void frm_WebDownload::onCompleted(const std::string& headers) {
  int32_t code = 0;
  std::string text;
  ParseStatusLine(headers, code, text);
  if (position_ < 1 || position_ > entries_.size()) return;
  Entry& entry = entries_[position_ - 1];
  // Outside 200 to 299 the body is not read, so an error page never ends up in the target file.
  if (code < 200 || code > 299) {
    entry.status = kDownloadFailed;
    entry.errorMsg =
        "Error while downloading " + entry.url + ": HTTP " + std::to_string(code) + " - " + text;
  } else if (readBody(entry)) {
    // No else is needed: when readBody returns false it has already set the status and the
    // message.
    entry.status = kDownloadDone;
  }
  startNext();
}

bool frm_WebDownload::readBody(Entry& entry) {
  const int64_t cap = entry.fileName.empty() ? kMaxMemoryDownload : kMaxFileDownload;
  // Passing the file means that it is open and has to be closed and removed. A failed open passes
  // null, so whatever stands under that name is left alone.
  auto fail = [&entry](const std::string& message, std::FILE* file) {
    entry.status = kDownloadFailed;
    entry.errorMsg = message;
    entry.data.clear();
    if (file) {
      std::fclose(file);
      std::error_code ec;
      std::filesystem::remove(entry.fileName, ec);  // never a partial archive
    }
    return false;
  };
  std::FILE* file = nullptr;
  if (!entry.fileName.empty()) {
    file = std::fopen(entry.fileName.c_str(), "wb");
    if (!file)
      return fail("Cannot open file for writing: " + std::string(std::strerror(errno)), nullptr);
  }
  int64_t total = 0;
  for (std::string chunk = client_->ReadBody(kChunkBytes); !chunk.empty();
       chunk = client_->ReadBody(kChunkBytes)) {
    total += static_cast<int64_t>(chunk.size());
    // Tested before the chunk is stored, so no more than cap bytes are kept. In memory 1048576
    // bytes pass and one more fails.
    if (total > cap) {
      return fail("Error while downloading " + entry.url + ": larger than " + std::to_string(cap) +
                      " bytes",
                  file);
    }
    if (!file) {
      entry.data += chunk;
    } else if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) {
      return fail("Error writing to file: " + std::string(std::strerror(errno)), file);
    }
  }
  // Buffered bytes may be written only on closing, so a full disk can show up here. The stream is
  // gone even when fclose fails, so fail gets null and the file is removed here, with errno read
  // before the removal can change it.
  if (file && std::fclose(file) != 0) {
    const std::string reason = std::strerror(errno);
    std::error_code ec;
    std::filesystem::remove(entry.fileName, ec);
    return fail("Error writing to file: " + reason, nullptr);
  }
  return true;
}

}  // namespace qv
