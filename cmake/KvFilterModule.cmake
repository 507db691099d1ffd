# The filter module as a shared library:
#
#   kv_add_filter_module(<name> [RESOURCES <kv_add_resources arguments>...])
#
# links the module's entry points and object map (kvfilter_entry, module/) over the filter
# library, the export engine and the PDF library into lib<name>.so, and embeds the resources
# given (as kv_add_resources(TARGET <name> ...) does). Only the entry points are exported: the
# module's own code is hidden, and so is everything it takes from the static libraries, so that
# no other module binds to it. module/ makes the filter module with it; the tests make variants
# that differ from it in their resources only.

include_guard(GLOBAL)

function(kv_add_filter_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "RESOURCES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kv_add_filter_module: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  add_library(${name} SHARED)
  target_link_libraries(${name} PRIVATE kvfilter_entry kvfilter kvexport kvutil dynapdf kvplatform kvfilter_idl)
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
  if(arg_RESOURCES)
    kv_add_resources(TARGET ${name} ${arg_RESOURCES})
  endif()
endfunction()
