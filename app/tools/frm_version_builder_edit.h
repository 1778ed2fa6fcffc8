// "Edit File Properties": the program number and title of one application file.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;

namespace qv {

class frmVersionBuilderEdit final : public QDialog {
  Q_OBJECT

 public:
  explicit frmVersionBuilderEdit(QWidget* parent = nullptr);

  void A_LoadSettings(const std::string& FileName, int32_t FileNumber,
                      const std::string& FileDescriptions);
  // The number field read as a number and rounded; the title as typed.
  void A_GetSettings(int32_t& FileNumber, std::string& FileDescriptions) const;

 private:
  QLabel* lbl_FileName;
  QLineEdit* txt_FileNumber;
  QLineEdit* txt_FileTitle;
};

}  // namespace qv
