// Documents and web links opened with the desktop's default handler.
#pragma once

#include "views.h"

namespace qv::ui {

class DesktopServices final : public Desktop {
 public:
  OpenResult OpenDocument(const std::string& path) override;
  OpenResult OpenUrl(const std::string& url) override;
};

}  // namespace qv::ui
