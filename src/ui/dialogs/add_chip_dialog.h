#pragma once
// "Add this chip to my table...": a record of the user's own for the chip
// the last scan found and no record held. The record is made and appended by
// the chip-table module's code, the same as korvane-cli chips add uses.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <string>

#include "chipdb/chip_database.h"
#include "core/chip_types.h"
#include "settings/settings.h"

namespace korvane::ui {

struct AddChipFacts {
  ChipSignature signature;             // the words the scan read, raw
  const ChipDatabase* held = nullptr;  // the tables the window identifies with
  std::filesystem::path table;         // the user's table; empty when there is no folder for it
  bool tableInstead = false;           // the program reads one table in place of all (--chipdb)
  Settings settings;                   // the window's, for the defaults of a chip type
};

class AddChipDialog : public QDialog {
  Q_OBJECT

 public:
  AddChipDialog(QWidget* owner, AddChipFacts facts);

  // After Add: the record's name and line as written.
  const std::string& AddedName() const { return name_; }
  const std::string& AddedLine() const { return line_; }

 private:
  void FillFamilies();
  void PickFamily();
  void ShowLine();
  // The line for the fields as they stand; empty with the reason in why.
  std::string MakeLine(std::string& name, QString& why) const;
  void Add();

  AddChipFacts facts_;
  QLineEdit* nameEdit_ = nullptr;
  QComboBox* family_ = nullptr;
  QComboBox* codeSize_ = nullptr;
  QComboBox* charSize_ = nullptr;
  QCheckBox* teletext_ = nullptr;
  QLabel* tableLabel_ = nullptr;
  QLineEdit* lineEdit_ = nullptr;
  QLabel* refusal_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::string name_;
  std::string line_;
};

// Runs the dialog modal to owner; true when a record was added.
bool ShowAddChipDialog(QWidget* owner, AddChipFacts facts, std::string& name, std::string& line);

}  // namespace korvane::ui
