#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "os/error.h"

namespace Os {

// Child processes do not inherit it.
using FileHandle = int;
inline constexpr FileHandle kInvalidFile = -1;

enum class Access { Read, Write, ReadWrite };
enum class Origin : int32_t { Begin = 0, Current = 1, End = 2 };

// A sole writer keeps out other sole writers, in any process, with Error::SharingViolation. The lock is advisory: it
// stops no reader, and no program that does not ask for it.
enum class Writers { Sole, Many };

// Opens a file that exists.
Result<FileHandle> Open(std::string_view path, Access access, Writers writers);

// Creates or empties a file, for reading and writing as its sole writer. A device is opened as it is. A named pipe is
// opened for writing only, which waits for its reader.
Result<FileHandle> Create(std::string_view path);

// May give fewer bytes than asked for. Error::EndOfFile when there are none left.
Result<size_t> Read(FileHandle file, void* buffer, size_t count);

// Writes all of it, or fails. A pipe without a reader is Error::BrokenPipe, and raises no signal.
[[nodiscard]] Error Write(FileHandle file, const void* buffer, size_t count);

// The new position.
Result<int64_t> Seek(FileHandle file, int64_t offset, Origin origin);

// Shortens or lengthens the file, so that it ends at its current position.
[[nodiscard]] Error EndAtPosition(FileHandle file);

// The handle is gone whatever the result. An error means that written data may not have reached the file.
[[nodiscard]] Error Close(FileHandle file);

Error Delete(std::string_view path);

// Never replaces `to`. A file is copied and deleted when it has to change file systems.
[[nodiscard]] Error Move(std::string_view from, std::string_view to);

}  // namespace Os
