# cmake -D rules=<CheckIncludes.cmake> -D work=<folder> -P include_fence_test.cmake
#
# Runs the include fence on a small tree of its own, once for each file below, and checks that it refuses exactly
# the includes that break the layers, naming the file, the line and the include.
cmake_minimum_required(VERSION 3.25)

# The headers that the includes below may reach.
set(tree
  include/kavrin/abi.h platform/os/file.h src/dependency/varnebased/exception.h src/profile/profile.h
  src/subtitileenc/srt.h src/kavrin/passes/pass.h host/module.h platform/kavrinlib2/format.h
  platform/kavrinlib2/detail/encoder.h platform/kavrinlib2/detail/ffmpeg.h)
set(folders [[
set(kavrin_folder_kavrin include/kavrin)
set(kavrin_folder_os platform/os)
set(kavrin_folder_varnebased src/dependency/varnebased)
set(kavrin_folder_profile src/profile)
set(kavrin_folder_subtitileenc src/subtitileenc)
set(kavrin_folder_passes src/kavrin/passes)
set(kavrin_folder_kavrinlib2 platform/kavrinlib2)
]])

set(failures 0)
set(case 0)

# Runs the fence on a tree that holds `file` with `text` and the headers above, and expects it to refuse with a message
# that contains `refusal`, or to pass when that is empty.
function(check file text refusal)
  math(EXPR case "${case} + 1")
  set(case ${case} PARENT_SCOPE)
  set(root ${work}/case${case})
  file(REMOVE_RECURSE ${root})
  foreach(header IN LISTS tree)
    file(WRITE ${root}/${header} "#pragma once\n")
  endforeach()
  file(WRITE ${root}/${file} "${text}\n")
  file(WRITE ${root}/folders.cmake "${folders}")
  cmake_path(GET file PARENT_PATH folder)

  execute_process(
    COMMAND ${CMAKE_COMMAND} -D folder=${root}/${folder} -D folders=${root}/folders.cmake -D stamp=${root}/checked
            -D root=${root} -P ${rules}
    RESULT_VARIABLE result
    ERROR_VARIABLE errors)
  string(FIND "${errors}" "${refusal}" found)
  if(refusal STREQUAL "" AND (NOT result EQUAL 0 OR NOT EXISTS ${root}/checked))
    message(NOTICE "Case ${case}, ${file}, should pass, but:\n${errors}")
  elseif(NOT refusal STREQUAL "" AND (result EQUAL 0 OR found EQUAL -1 OR EXISTS ${root}/checked))
    message(NOTICE "Case ${case}, ${file}, should be refused with \"${refusal}\", but the fence said:\n${errors}")
  else()
    return()
  endif()
  math(EXPR failures "${failures} + 1")
  set(failures ${failures} PARENT_SCOPE)
endfunction()

# Outside platform/, the standard libraries alone come from the system.
check(src/kavrin/kavrin.cpp "#include <cstdio>\n#include <unistd.h>"
      "src/kavrin/kavrin.cpp:2: error: <unistd.h> is no header of Kavrin's")
check(src/dependency/varnebased/streams.h "#pragma once\n  #  include <matroska/KaxSegment.h>"
      "src/dependency/varnebased/streams.h:2: error: <matroska/KaxSegment.h>")
check(src/profile/multi.cpp "#include \"libavcodec/avcodec.h\""
      "src/profile/multi.cpp:1: error: \"libavcodec/avcodec.h\" is no header of Kavrin's")
check(include/kavrin/ocr.h "#include <stdint.h>\n#include <tesseract/baseapi.h>"
      "include/kavrin/ocr.h:2: error: <tesseract/baseapi.h>")
check(src/kavrin/kavrin.cpp "#define HEADER <unistd.h>\n#include HEADER"
      "src/kavrin/kavrin.cpp:2: error: \"#include HEADER\" names its header through a macro")
check(platform/os/file.cpp "#include <unistd.h>\n#include \"libavutil/avutil.h\"\n#include \"os/file.h\"" "")

# Includes point one way, through the folder that the first part names or from beside the file.
check(src/kavrin/passes/pass.cpp
      "#include \"kavrin/abi.h\"\n#include \"os/file.h\"\n#include \"varnebased/exception.h\"\n#include \"pass.h\""
      "")
check(src/kavrin/passes/pass.cpp "#include <experimental/source_location>\n#include \"../../profile/profile.h\"" "")
check(src/dependency/varnebased/error.cpp "#include <string>\n#include \"passes/pass.h\""
      "src/dependency/varnebased/error.cpp:2: error: \"passes/pass.h\" reaches up from src/dependency/varnebased to src/kavrin")
check(src/profile/multi.cpp "#include \"subtitileenc/srt.h\""
      "src/profile/multi.cpp:1: error: \"subtitileenc/srt.h\" reaches across from src/profile to src/subtitileenc")
check(platform/os/file.cpp "#include <fcntl.h>\n#include \"varnebased/exception.h\""
      "platform/os/file.cpp:2: error: \"varnebased/exception.h\" reaches up from platform to src/dependency/varnebased")
check(include/kavrin/exporter.h "#include \"kavrin/abi.h\"\n#include <os/file.h>"
      "include/kavrin/exporter.h:2: error: <os/file.h> reaches up from include to platform")
check(src/kavrin/kavrin.cpp "#include \"../../host/module.h\""
      "src/kavrin/kavrin.cpp:1: error: \"../../host/module.h\" reaches host/module.h, which is no part of the module")

# A layer's detail/ is for the folder that holds it, however it is reached.
check(src/kavrin/passes/pass.cpp "#include \"kavrinlib2/format.h\"\n#include \"kavrinlib2/detail/encoder.h\""
      "src/kavrin/passes/pass.cpp:2: error: \"kavrinlib2/detail/encoder.h\" reaches platform/kavrinlib2/detail/encoder.h, which is for platform/kavrinlib2 alone")
check(src/kavrin/passes/pass.cpp "#include \"../../../platform/kavrinlib2/detail/encoder.h\""
      "src/kavrin/passes/pass.cpp:1: error: \"../../../platform/kavrinlib2/detail/encoder.h\" reaches platform/kavrinlib2/detail/encoder.h, which is for platform/kavrinlib2 alone")
check(platform/os/file.cpp "#include <unistd.h>\n#include <kavrinlib2/detail/ffmpeg.h>"
      "platform/os/file.cpp:2: error: <kavrinlib2/detail/ffmpeg.h> reaches platform/kavrinlib2/detail/ffmpeg.h, which is for platform/kavrinlib2 alone")
check(platform/kavrinlib2/format.cpp "#include \"kavrinlib2/format.h\"\n#include \"kavrinlib2/detail/encoder.h\"" "")
check(platform/kavrinlib2/detail/codec.cpp "#include \"encoder.h\"\n#include \"kavrinlib2/detail/ffmpeg.h\"" "")

# A line with the characters that CMake's lists give a meaning to is still one line, and a comment is no include.
check(src/kavrin/kavrin.cpp "int a[] = {1, 2};\nchar b = '[';\n// #include <unistd.h>\nconst char* c = \"\\\\;\";\n\n#include <pthread.h>"
      "src/kavrin/kavrin.cpp:6: error: <pthread.h>")

if(failures)
  message(FATAL_ERROR "${failures} of ${case} cases went wrong")
endif()
