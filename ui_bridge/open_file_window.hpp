#pragma once
// Opens the file browser's open-file window from a state.

#include "ui_bridge/file_window_action.hpp"

namespace swkit {

class OpenFileWindow final : public FileWindowAction {
public:
  static constexpr const char* kTypeName = "OpenFileWindow";
  void enter() override;
  /// The window's callback.
  void OpenFile(const std::string& pathToFile) { pathChosen(pathToFile); }
  static void describe(Describe<OpenFileWindow>& d);
};

}  // namespace swkit
