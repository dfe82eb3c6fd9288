#pragma once

#include <stdexcept>
#include <string>

namespace swkit::save {

// What went wrong in a save-library call.
enum class SaveErrorKind {
  MissingFile,    // the save file does not exist
  MissingTag,     // the data holds no block for the tag
  WrongKind,      // the tag's block is a list where a dictionary was asked for, or the reverse
  Truncated,      // the data ends inside a block
  Corrupt,        // the data is not a valid sequence of tag blocks
  InvalidInput,   // the caller's data cannot be written (duplicate keys, invalid UTF-8)
  BadIdentifier,  // a file or web identifier that cannot be split safely into its parts
  Io,             // the file system refused a read or write
};

// The single exception type of the save library; the message is meant for a log line.
class SaveError : public std::runtime_error {
public:
  SaveError(SaveErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

  // Which kind of failure this is.
  SaveErrorKind kind() const noexcept { return kind_; }

private:
  SaveErrorKind kind_;
};

}  // namespace swkit::save
