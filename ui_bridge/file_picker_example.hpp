#pragma once
// A sample that drives the file-browser dialog from three immediate-mode GUI buttons and shows
// what was picked as a message that stays five seconds and then fades out over four.

#include <string>
#include <vector>

#include "platform/engine/component.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/engine/routine.hpp"

namespace swkit {

class FilePickerExample final : public Behaviour {
public:
  static constexpr const char* kTypeName = "FilePickerExample";
  std::string_view typeName() const override { return kTypeName; }

  /// Draws the "Open", "Save" and "Open Folder" buttons and the message.
  void guiPass() override;

  /// Dialog callbacks.
  void OpenFile(const std::string& pathToFile);
  void OpenFiles(const std::vector<std::string>& pathsToFiles);
  void SaveFile(const std::string& pathToFile);
  void OpenFolder(const std::string& pathToFolder);

  /// Restarts the fade, so a new message gets the full display time.
  void Fade();
  /// Full opacity for 5 s, then fades out over 4 s and clears the message.
  Routine FadeAlpha();

  const std::string& currentMessage() const { return message; }
  float currentAlpha() const { return alpha; }

  static void describe(Describe<FilePickerExample>& d);

private:
  std::string message;  // text shown under the buttons
  float alpha = 1;      // opacity of the message
  RoutineId fade_;
};

}  // namespace swkit
