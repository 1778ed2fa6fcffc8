// Windows the controller creates at start but the user may never open (the error log, the options,
// the database manager): each is made when it is first shown, so the start pays neither for its
// controls nor, while it is hidden, for keeping them up to date. Made, it fills itself from what it
// shows at that moment, as it would have done had it been there all along.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "views.h"

namespace qv::ui {

template <class View>
class LateWindow : public View {
 public:
  using Make = std::function<std::unique_ptr<View>()>;
  explicit LateWindow(Make make) : make_(std::move(make)) {}

  void Show() override { window().Show(); }
  void Hide() override {
    if (window_) window_->Hide();
  }

 protected:
  // The window once it has been made, else null.
  View* made() const { return window_.get(); }
  View& window() {
    if (!window_) {
      window_ = make_();
      madeNow(*window_);
    }
    return *window_;
  }
  // Brings a window just made up to what was asked of it before.
  virtual void madeNow(View&) {}

 private:
  Make make_;
  std::unique_ptr<View> window_;
};

// The database manager, linked to the database last given.
class LateDBManager final : public LateWindow<DBManagerView> {
 public:
  using LateWindow::LateWindow;
  void A_LinkToDataBase(clsVersionDB* database) override {
    database_ = database;
    if (DBManagerView* shown = made()) shown->A_LinkToDataBase(database);
  }

 private:
  void madeNow(DBManagerView& window) override {
    if (database_) window.A_LinkToDataBase(database_);
  }

  clsVersionDB* database_ = nullptr;
};

}  // namespace qv::ui
