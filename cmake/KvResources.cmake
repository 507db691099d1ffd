# The resource compiler step: embeds a module's resources (files, string tables, a version
# block, dialog templates) so that FindResource, LoadString and GetFileVersionInfo find them.
#
#   kv_add_resources(TARGET <target>
#     [FILES <type> <name> <path> ...]       # e.g. BINARY 215 icc/sRGB.icc, REGISTRY 101 x.rgs,
#                                            # TYPELIB 1 x.tlb, RT_RCDATA 7 blob.bin
#     [DIALOGS <id> <path> ...]              # RT_DIALOG: a binary DLGTEMPLATE(EX) file
#     [STRINGS <id> <text> ...]              # RT_STRING, in blocks of 16 as Windows lays them out
#     [VERSION <a.b.c.d>]                    # RT_VERSION 1: a VS_VERSIONINFO block
#     [PRODUCT_VERSION <a.b.c.d>]            # default: VERSION
#     [VERSION_STRINGS <key> <value> ...])   # StringFileInfo 040904B0 (CompanyName, ...)
#
# A type or name is a number (an integer resource), #number, RT_xxx for the standard types,
# or a word (a string resource name, stored in upper case and found without regard to case).
# Relative paths are taken from the current source folder. Texts are UTF-8; CMake's list
# separator ";" cannot appear in them. The target must link kvplatform, which receives the
# resource table when the module loads. One call per target; static libraries cannot carry
# resources (their blob would merge with the module's).

include_guard(GLOBAL)

get_filename_component(KV_RESOURCES_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
add_executable(kvrc ${KV_RESOURCES_SOURCE_ROOT}/platform/win32/tools/kvrc.cpp)

function(kv_add_resources)
  cmake_parse_arguments(PARSE_ARGV 0 KVR "" "TARGET;VERSION;PRODUCT_VERSION"
                        "FILES;DIALOGS;STRINGS;VERSION_STRINGS")
  if(KVR_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kv_add_resources: unknown arguments: ${KVR_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT KVR_TARGET OR NOT TARGET ${KVR_TARGET})
    message(FATAL_ERROR "kv_add_resources: TARGET must name an existing target")
  endif()
  get_target_property(kind ${KVR_TARGET} TYPE)
  if(kind STREQUAL "STATIC_LIBRARY" OR kind STREQUAL "OBJECT_LIBRARY" OR kind STREQUAL "INTERFACE_LIBRARY")
    message(FATAL_ERROR "kv_add_resources: ${KVR_TARGET} is a ${kind}; resources belong to a module or program")
  endif()
  get_target_property(done ${KVR_TARGET} KV_RESOURCES)
  if(done)
    message(FATAL_ERROR "kv_add_resources: ${KVR_TARGET} already has its resources")
  endif()
  set_property(TARGET ${KVR_TARGET} PROPERTY KV_RESOURCES TRUE)

  if(kind STREQUAL "EXECUTABLE")
    set(list_text "FILETYPE\tAPP\n")
  else()
    set(list_text "FILETYPE\tDLL\n")
  endif()
  set(depends "")

  macro(kvr_add_file type name path)
    get_filename_component(abs "${path}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    string(APPEND list_text "FILE\t${type}\t${name}\t${abs}\n")
    list(APPEND depends "${abs}")
  endmacro()

  list(LENGTH KVR_FILES n)
  math(EXPR rest "${n} % 3")
  if(NOT rest EQUAL 0)
    message(FATAL_ERROR "kv_add_resources: FILES takes triples of type, name and path")
  endif()
  while(KVR_FILES)
    list(POP_FRONT KVR_FILES type name path)
    kvr_add_file("${type}" "${name}" "${path}")
  endwhile()

  list(LENGTH KVR_DIALOGS n)
  math(EXPR rest "${n} % 2")
  if(NOT rest EQUAL 0)
    message(FATAL_ERROR "kv_add_resources: DIALOGS takes pairs of id and path")
  endif()
  while(KVR_DIALOGS)
    list(POP_FRONT KVR_DIALOGS id path)
    kvr_add_file("RT_DIALOG" "${id}" "${path}")
  endwhile()

  list(LENGTH KVR_STRINGS n)
  math(EXPR rest "${n} % 2")
  if(NOT rest EQUAL 0)
    message(FATAL_ERROR "kv_add_resources: STRINGS takes pairs of id and text")
  endif()
  while(KVR_STRINGS)
    list(POP_FRONT KVR_STRINGS id text)
    string(HEX "${text}" hex)
    string(APPEND list_text "STRING\t${id}\t${hex}\n")
  endwhile()

  if(KVR_VERSION)
    string(APPEND list_text "VERSION\t${KVR_VERSION}\n")
    if(KVR_PRODUCT_VERSION)
      string(APPEND list_text "PRODUCT_VERSION\t${KVR_PRODUCT_VERSION}\n")
    endif()
    list(LENGTH KVR_VERSION_STRINGS n)
    math(EXPR rest "${n} % 2")
    if(NOT rest EQUAL 0)
      message(FATAL_ERROR "kv_add_resources: VERSION_STRINGS takes pairs of key and value")
    endif()
    while(KVR_VERSION_STRINGS)
      list(POP_FRONT KVR_VERSION_STRINGS key value)
      string(HEX "${key}" hkey)
      string(HEX "${value}" hvalue)
      string(APPEND list_text "VSTRING\t${hkey}\t${hvalue}\n")
    endwhile()
  elseif(KVR_PRODUCT_VERSION OR KVR_VERSION_STRINGS)
    message(FATAL_ERROR "kv_add_resources: PRODUCT_VERSION and VERSION_STRINGS need VERSION")
  endif()

  # The list is rewritten only when it changes, so that a new configure run rebuilds nothing.
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/kvrc)
  set(list_file ${dir}/${KVR_TARGET}.kvrc)
  file(WRITE ${list_file}.new "${list_text}")
  configure_file(${list_file}.new ${list_file} COPYONLY)
  string(MAKE_C_IDENTIFIER "${KVR_TARGET}" symbol)
  set(source ${dir}/${KVR_TARGET}_resources.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND kvrc ${list_file} ${source} ${symbol}
    DEPENDS kvrc ${list_file} ${depends}
    COMMENT "Embedding the resources of ${KVR_TARGET}"
    VERBATIM)
  # .incbin reads the files when the source is assembled: rebuild the object when they change.
  set_source_files_properties(${source} PROPERTIES GENERATED TRUE OBJECT_DEPENDS "${depends}")
  target_sources(${KVR_TARGET} PRIVATE ${source})
endfunction()
