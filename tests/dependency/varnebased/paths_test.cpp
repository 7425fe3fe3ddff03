/*
 * Checks how paths are normalised and taken apart, how folders are created and searched, and how
 * free and temporary file names are chosen. The Paths tests compare strings only. The Directories
 * tests work on real files through a fixture that owns a temporary folder: Touch puts empty files
 * into it, and Find runs a whole search from find_first to find_close and returns the bare names.
 * Error cases check the error code and usually the message too, so the wording of messages is part
 * of what is tested.
 */
#include "varnebased/sysutils/paths.h"

#include <filesystem>

#include "faults.h"
#include "support/files.h"
#include "varnebased/sysutils/directories.h"
#include "varnebased/sysutils/tmp_file.h"

namespace {

namespace fs = std::filesystem;
using namespace Testing;
using namespace VarneBased;
using testing::ElementsAre;

TEST(Paths, AreTakenApartInTheirAbsoluteForm) {
  // Joining an empty component leaves a slash at the end, so a name can be appended directly.
  const std::string here = fs::current_path() / "";
  // Each row holds a path, its folder with the final slash, and its name; folder and name together
  // must give the expanded path. In "/a/./b//../c/.." the dot and the doubled slash vanish, the
  // first ".." cancels b and the last cancels c. That leaves "/a", which splits into "/" and "a".
  const std::array<std::string, 3> cases[] = {
      {"/a\\b/c.txt", "/a/b/", "c.txt"}, {"/a/b\\", "/a/b/", ""},    {"/a/./b//../c/..", "/", "a"}, {"/..", "/", ""},
      {"é.mkv", here, "é.mkv"},          {"x\\y", here + "x/", "y"},
  };
  for (const auto& [path, folder, name] : cases) {
    EXPECT_EQ(expand_path(path), folder + name);
    EXPECT_EQ(extract_file_path(path), folder);
    EXPECT_EQ(extract_file_name(path), name);
  }
  EXPECT_RAISES(expand_path(""), errUnexpected, "Can't expand path");
  EXPECT_RAISES(extract_file_path(""), errUnexpected, "Can't detect file name length");
  EXPECT_REFUSED(extract_file_name("").size(), errUnexpected, "Can't detect file name length, file name = ");
}

TEST(Paths, OnlyTheNameHasAnExtension) {
  // The extension starts at the last dot after the last separator of either kind. In "a.b\c" the
  // dot belongs to the folder, so there is no extension and ".srt" is appended. A lone final dot,
  // as in "name.", counts as an extension and is replaced.
  const std::pair<std::string, std::string> cases[] = {
      {"a\\b.tar", ".gz"}, {"a.b\\c", ""}, {"a.b/c", ""}, {"name", "."}, {"", ".log"}, {"", ""},
  };
  for (const auto& [stem, extension] : cases) {
    EXPECT_EQ(extract_file_ext(stem + extension), extension);
    EXPECT_EQ(change_file_ext(stem + extension, ".srt"), stem + ".srt");
  }
}

// With the system's own separator, so that the names in messages read as the system's.
TEST(Paths, AreJoinedWithOneSeparator) {
  EXPECT_EQ(include_trailing_backslash(""), "/");
  std::string path = "/a\\";
  // The backslash that ends "/a\" already counts as a separator, so no second one is added before
  // b, and c follows after a single slash too.
  EXPECT_EQ(combine_path(combine_path(path, "b", true), "c", false), "/a/b/c");
}

class Directories : public testing::Test {
 protected:
  void Touch(const std::string& name) const { WriteFile(folder / name, {}); }

  // A folder's name is followed by a slash.
  std::vector<std::string> Find(const char* pattern) const {
    std::vector<std::string> names;
    // The search stands on its first match at once, hence the do loop. When nothing matches,
    // find_first has to raise, because the loop would otherwise read a name that does not exist.
    CFindHandle* search = find_first(root.c_str(), pattern);
    do {
      EXPECT_THAT(find_get_file_name(search), testing::StartsWith(root + '/'));
      names.push_back(extract_file_name(find_get_file_name(search)) + (find_is_directory(search) ? "/" : ""));
    } while (find_next(search));
    // Asking again after the end must be refused again, not start over or reuse the last match.
    EXPECT_REFUSED(find_next(search), errNoMoreFiles, "find_next error: Win32 error code: 18");
    find_close(search);
    return names;
  }

  const TempFolder folder;
  // Initialised from folder, so it must stay declared after it.
  const std::string root = folder.Path();
};

TEST_F(Directories, AreCreatedWithTheirParents) {
  const std::string deep = root + "\\x//é\\z/";
  EXPECT_FALSE(directory_exists(deep.c_str()));
  create_directory(deep.c_str());
  // The second call finds the folder in place and must succeed quietly.
  create_directory(deep.c_str());
  EXPECT_TRUE(fs::is_directory(folder / "x/é/z") && directory_exists(deep.c_str()));

  Touch("file");
  EXPECT_FALSE(directory_exists((folder / "file").c_str()));
  // An existing file can be neither the folder itself nor the parent of one, and an empty name is
  // refused as well.
  for (const std::string& blocked : {folder / "file", folder / "file/below", std::string()}) {
    EXPECT_RAISES(create_directory(blocked.c_str()), errUnexpected, "Can't create directory, DirName = " + blocked);
  }
  EXPECT_RAISES(create_directory(nullptr), errBadPointer, "Bad pointer");
  EXPECT_REFUSED(directory_exists(nullptr), errBadPointer, "Bad pointer");
}

TEST_F(Directories, AreSearchedByPattern) {
  EXPECT_RAISES(Find("*"), errNotFound, "No file can be found, path = " + root + '/');
  EXPECT_RAISES(Find(nullptr), errBadPointer, "File path or pattern can't not be null");

  // Created out of order and in mixed case, to show that Find gives sorted names and that patterns
  // ignore case. The brackets must be taken literally, not as a set of characters.
  for (const char* name : {"b.MKV", "a.mkv", "[c].srt"}) Touch(name);
  fs::create_directory(folder / "sub");
  EXPECT_THAT(Find("*.mkv"), ElementsAre("a.mkv", "b.MKV"));
  // As on Windows, "*.*" also matches names without a dot, here the folder sub.
  EXPECT_THAT(Find("*.*"), ElementsAre("[c].srt", "a.mkv", "b.MKV", "sub/"));
  EXPECT_THAT(Find("sub"), ElementsAre("sub/"));

  // A wildcard is allowed here and a folder counts as existing: "?.mkv" is satisfied by a.mkv.
  for (const char* name : {"[c].srt", "?.mkv", "sub"}) EXPECT_TRUE(file_exists((folder / name).c_str())) << name;
  // Without a wildcard the case must match, so "A.mkv" is not found although a.mkv is there.
  for (const char* name : {"A.mkv", "*.avi", "missing/a.mkv"}) {
    EXPECT_REFUSED(file_exists((folder / name).c_str()), errNotFound);
  }
  EXPECT_REFUSED(file_exists(nullptr), errBadPointer, "Bad pointer");
}

TEST_F(Directories, AUniqueNameIsTheFirstThatIsFree) {
  // The "%s" must come through unchanged, which fails if the name is ever used as a format string.
  EXPECT_EQ(make_unique_file_name(root + "\\100%s.txt"), folder / "100%s.txt");
  Touch("100%s.txt");
  // A link to nowhere still occupies its name. A check that follows links would call _0 free; the
  // right answer is _1.
  fs::create_symlink("nowhere", folder / "100%s_0.txt");
  EXPECT_EQ(make_unique_file_name(folder / "100%s.txt"), folder / "100%s_1.txt");
  EXPECT_THAT(LastError(), IsError(0));
}

TEST_F(Directories, ATemporaryNameIsRandomAndItsFileIsDeletedOnRequest) {
  std::string kept;
  {
    const CTmpFile::Directory directory{root};
    CTmpFile one(directory, ".log"), other(directory, ".log"), neverCreated(directory, "");
    // The constructor only chooses names; creating the file is left to the user of the name.
    EXPECT_THAT(folder.List(), testing::IsEmpty());
    kept = fs::path(one.GetFileName()).filename();
    EXPECT_THAT(kept, testing::MatchesRegex("[0-9A-F]{32}\\.TMP\\.log"));

    WriteFile(one.GetFileName(), {});
    WriteFile(other.GetFileName(), {});
    other.SetDeleteOnDestroy(true);
    neverCreated.SetDeleteOnDestroy(true);
    // Recorded just before the three destructors run. Neither deleting a file nor failing to find
    // the one never created may overwrite this error.
    RecordError(errIO, "earlier");
  }
  EXPECT_THAT(folder.List(), ElementsAre(kept));
  EXPECT_THAT(LastError(), IsError(errIO, "earlier"));

  // Given a plain string instead of a Directory, the name has no random part, and ".TMP" comes
  // after the extension.
  EXPECT_EQ(CTmpFile("", ".log").GetFileName(), fs::temp_directory_path() / ".log.TMP");
  EXPECT_RAISES(CTmpFile(CTmpFile::Directory{folder / "missing"}, ""), errUnexpected, "Unexpected error");
}

}  // namespace
