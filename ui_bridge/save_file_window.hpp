#pragma once
// Opens the file browser's save-file window from a state.

#include "ui_bridge/file_window_action.hpp"

namespace swkit {

class SaveFileWindow final : public FileWindowAction {
public:
  static constexpr const char* kTypeName = "SaveFileWindow";
  void enter() override;
  /// The window's callback.
  void SaveFile(const std::string& pathToFile) { pathChosen(pathToFile); }
  static void describe(Describe<SaveFileWindow>& d);
};

}  // namespace swkit
