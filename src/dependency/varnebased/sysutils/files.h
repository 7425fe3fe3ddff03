// Files by handle. Each function is a boundary: it leaves its failure in the error record.
#pragma once

#include <cstdint>
#include <string_view>

#include "kavrin/stream.h"
#include "os/file.h"

namespace VarneBased {

using Os::FileHandle;
using Os::kInvalidFile;

// An open mode is fmCreate, or one kind of access combined with what others may do meanwhile. Of the sharing, this much
// is enforced: a writer that lets nobody else write keeps out others of its kind. Readers are never refused.
inline constexpr uint16_t fmCreate = 0xFFFF;  // create or empty the file, to read and write it alone
inline constexpr uint16_t fmOpenRead = 0;
inline constexpr uint16_t fmOpenWrite = 1;
inline constexpr uint16_t fmOpenReadWrite = 2;
inline constexpr uint16_t fmShareRead = 0x20;
inline constexpr uint16_t fmShareWrite = 0x30;
inline constexpr uint16_t fmShareReadWrite = 0x40;

// These four clear the error record when they succeed. The first two give kInvalidFile when they fail.
FileHandle file_open(std::string_view fileName, uint16_t mode);
FileHandle file_create(std::string_view fileName);
void file_close(FileHandle file);
bool file_delete(std::string_view fileName);

// As much of `count` as one read or write can report in its signed result.
constexpr int32_t transfer_limit(uint32_t count) { return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count); }

// The bytes read, which may be fewer than `count`. At the end of the file: -1 with errEndOfData.
int32_t file_read(FileHandle file, void* buffer, uint32_t count);
// The bytes written: all of them, up to transfer_limit. Otherwise -1.
int32_t file_write(FileHandle file, const void* buffer, uint32_t count);
// The new position, or -1.
int64_t file_seek(FileHandle file, int64_t offset, SeekOrigin origin);
// Makes the file end at its current position.
bool file_set_current_end(FileHandle file);
// Fails when `to` exists.
bool move_file(std::string_view from, std::string_view to);

}  // namespace VarneBased
