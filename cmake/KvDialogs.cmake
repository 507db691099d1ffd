# Dialog templates from text: kv_compile_dialog(<output.bin> <input.dlg>) compiles a dialog
# description (format: platform/win32/tools/kvdlg.cpp) into the binary template that
# kv_add_resources(... DIALOGS <id> <output.bin>) embeds. A relative input is taken from the
# current source folder, a relative output from the current binary folder.

include_guard(GLOBAL)

get_filename_component(KV_DIALOGS_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
add_executable(kvdlg ${KV_DIALOGS_SOURCE_ROOT}/platform/win32/tools/kvdlg.cpp)

function(kv_compile_dialog output input)
  get_filename_component(in "${input}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(out "${output}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  add_custom_command(
    OUTPUT ${out}
    COMMAND kvdlg ${in} ${out}
    DEPENDS kvdlg ${in}
    COMMENT "Compiling the dialog template ${input}"
    VERBATIM)
endfunction()
