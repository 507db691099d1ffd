# Type libraries and C++ interface headers from interface definitions (.idl), compiled with widl
# (Debian's mingw-w64-tools) against our own base definitions in platform/com/idl, never against
# the mingw-w64 ones (--nostdinc).
#
#   kv_add_typelib(NAME <target> IDL <file.idl> HEADER_OUT <var> [TLB_OUT <var>] [DEPENDS <files>...])
#
# compiles <file.idl> into <file>.h and, with TLB_OUT, into the binary type library <file>.tlb,
# both under ${KV_IDL_OUTPUT_DIR}, and sets <var> to their paths in the caller's scope. Libraries
# import IUnknown and IDispatch from our own stdole2.tlb (importlib("stdole2.tlb")), which the
# build compiles from platform/com/idl/stdole2.idl first. kvtlbfix completes what widl writes
# (see platform/com/idl/kvtlbfix.cpp): widl copies an imported interface that a coclass lists into
# the library (and warns "duplicate uuid"); kvtlbfix refers to the import instead.
#
# <target> is an INTERFACE library: link it to get the generated header's folder and the platform
# headers it needs on the include path, and to have the files generated before your sources
# compile. Its property KV_TYPELIB holds the type library's path (when there is one); list that
# path in the DEPENDS of a step that reads it. Edits of the .idl, of the base definitions or of
# DEPENDS regenerate both outputs.
#
# At the end of this file the project's own definitions are declared, so that every directory
# sees their targets and variables:
#   kvfilter_idl  KvFilter_REDE.h, KV_FILTER_TLB = .../KvFilter_REDE.tlb (resource "TYPELIB" 1
#                 of the filter module); also brings kvhost_idl
#   kvhost_idl    KvHostInterfaces.h (the host's interfaces and IKvSetup; no type library)
#
# widl runs with --nostdinc against our own small base definitions in platform/com/idl:
# wtypes.idl (the basic types, HRESULT, BSTR, VARIANT_BOOL, GUID, RECT), unknwn.idl (IUnknown),
# oaidl.idl (VARIANT, IDispatch) and stdole2.idl, the standard OLE library stdole
# ({00020430-0000-0000-C000-000000000046}, 2.0) that type libraries import IUnknown and
# IDispatch from. The generated headers include the COM layer's hand-written headers of the same
# names, so these files only feed widl; the layouts live in the headers. The build compiles
# stdole2.idl into stdole2.tlb first; widl reads it for importlib("stdole2.tlb").

include_guard(GLOBAL)

find_program(KV_WIDL NAMES x86_64-w64-mingw32-widl REQUIRED
  DOC "widl of mingw-w64-tools, the interface definition compiler")

# The source tree's root, from this file's place in it.
get_filename_component(KV_TYPELIB_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(KV_IDL_BASE_DIR ${KV_TYPELIB_SOURCE_ROOT}/platform/com/idl)
set(KV_IDL_OUTPUT_DIR ${CMAKE_BINARY_DIR}/generated/idl)
set(KV_STDOLE2_TLB ${KV_IDL_OUTPUT_DIR}/stdole2.tlb)
file(MAKE_DIRECTORY ${KV_IDL_OUTPUT_DIR})
# The base definitions every compiled definition depends on.
set(KV_IDL_BASE_FILES
  ${KV_IDL_BASE_DIR}/oaidl.idl
  ${KV_IDL_BASE_DIR}/stdole2.idl
  ${KV_IDL_BASE_DIR}/unknwn.idl
  ${KV_IDL_BASE_DIR}/wtypes.idl)

# widl for 64-bit Windows, with our base definitions only.
set(KV_WIDL_FLAGS --nostdinc -I ${KV_IDL_BASE_DIR} -L ${KV_IDL_OUTPUT_DIR} --win64)

add_executable(kvtlbfix ${KV_IDL_BASE_DIR}/kvtlbfix.cpp)

add_custom_command(
  OUTPUT ${KV_STDOLE2_TLB}
  COMMAND ${KV_WIDL} ${KV_WIDL_FLAGS} -t -o ${KV_STDOLE2_TLB} ${KV_IDL_BASE_DIR}/stdole2.idl
  DEPENDS ${KV_IDL_BASE_FILES} ${KV_WIDL}
  COMMENT "Compiling the standard OLE library stdole2.tlb"
  VERBATIM)
add_custom_target(kv_stdole2_tlb DEPENDS ${KV_STDOLE2_TLB})

function(kv_add_typelib)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;IDL;TLB_OUT;HEADER_OUT" "DEPENDS")
  if(NOT arg_NAME OR NOT arg_IDL OR NOT arg_HEADER_OUT)
    message(FATAL_ERROR "kv_add_typelib: NAME, IDL and HEADER_OUT are required")
  endif()
  get_filename_component(idl ${arg_IDL} ABSOLUTE)
  get_filename_component(stem ${idl} NAME_WE)
  set(header ${KV_IDL_OUTPUT_DIR}/${stem}.h)
  # All definitions share one output folder, so their file names must differ.
  get_property(stems GLOBAL PROPERTY KV_IDL_STEMS)
  if(stem IN_LIST stems)
    message(FATAL_ERROR "kv_add_typelib: another definition already makes ${stem}.h")
  endif()
  set_property(GLOBAL APPEND PROPERTY KV_IDL_STEMS ${stem})
  set(inputs ${idl} ${arg_DEPENDS} ${KV_IDL_BASE_FILES} ${KV_WIDL} ${KV_STDOLE2_TLB})

  if(arg_TLB_OUT)
    set(tlb ${KV_IDL_OUTPUT_DIR}/${stem}.tlb)
    # widl's own output, before kvtlbfix turns it into the library.
    set(raw ${KV_IDL_OUTPUT_DIR}/${stem}.widl.tlb)
    add_custom_command(
      OUTPUT ${tlb} ${header}
      BYPRODUCTS ${raw}
      COMMAND ${KV_WIDL} ${KV_WIDL_FLAGS} -t -o ${raw} ${idl}
      COMMAND ${KV_WIDL} ${KV_WIDL_FLAGS} -h -H ${header} ${idl}
      COMMAND $<TARGET_FILE:kvtlbfix> ${raw} ${tlb} ${KV_STDOLE2_TLB}
      DEPENDS ${inputs} kvtlbfix
      COMMENT "Compiling the type library ${stem}.tlb and ${stem}.h"
      VERBATIM)
    add_custom_target(${arg_NAME}_generate DEPENDS ${tlb} ${header})
    set(${arg_TLB_OUT} ${tlb} PARENT_SCOPE)
  else()
    add_custom_command(
      OUTPUT ${header}
      COMMAND ${KV_WIDL} ${KV_WIDL_FLAGS} -h -H ${header} ${idl}
      DEPENDS ${inputs}
      COMMENT "Compiling ${stem}.h"
      VERBATIM)
    add_custom_target(${arg_NAME}_generate DEPENDS ${header})
  endif()
  add_dependencies(${arg_NAME}_generate kv_stdole2_tlb)

  add_library(${arg_NAME} INTERFACE)
  target_include_directories(${arg_NAME} INTERFACE
    ${KV_IDL_OUTPUT_DIR}
    ${KV_TYPELIB_SOURCE_ROOT}/platform/win32/include
    ${KV_TYPELIB_SOURCE_ROOT}/platform/com/include)
  add_dependencies(${arg_NAME} ${arg_NAME}_generate)
  if(arg_TLB_OUT)
    set_target_properties(${arg_NAME} PROPERTIES KV_TYPELIB ${tlb})
  endif()
  set(${arg_HEADER_OUT} ${header} PARENT_SCOPE)
endfunction()

# The project's interface definitions.
kv_add_typelib(NAME kvhost_idl
  IDL ${KV_TYPELIB_SOURCE_ROOT}/module/KvHostInterfaces.idl
  HEADER_OUT KV_HOST_IDL_HEADER)
kv_add_typelib(NAME kvfilter_idl
  IDL ${KV_TYPELIB_SOURCE_ROOT}/module/KvFilter_REDE.idl
  TLB_OUT KV_FILTER_TLB
  HEADER_OUT KV_FILTER_IDL_HEADER)
target_link_libraries(kvfilter_idl INTERFACE kvhost_idl)
