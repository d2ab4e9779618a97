# Unity builds: a target's sources are compiled in batches, one translation unit per batch of
# files from the same folder, so that the heavy headers they share are parsed and their templates
# instantiated and compiled once per batch instead of once per file (three of the engine's batches
# of eight compile in two thirds of their time apart as one batch of 24). The batch files name
# their sources by their path under the source tree, so that every clone writes the same bytes and
# shares ccache.
option(PENLOFT_UNITY "Compile the libraries and tests in batches of files" ON)
set(PENLOFT_UNITY_BATCH 24 CACHE STRING "Most source files in one unity batch")

# With FILE_NAMESPACE <macro>, sources write `namespace <macro> {` for their local helpers: alone,
# <macro> is empty and that namespace is anonymous; in a batch, each source sees a name of its own,
# so that two sources' helpers of the same name do not meet.
function(penloft_unity target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILE_NAMESPACE" "")
  if(arg_FILE_NAMESPACE)
    target_compile_definitions(${target} PRIVATE ${arg_FILE_NAMESPACE}=)
  endif()
  if(NOT PENLOFT_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(SORT sources)
  set(batched "")
  set(content "")
  set(batch_dir "")
  set(in_batch 0)
  set(index 0)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    get_source_file_property(skip ${source} PENLOFT_NO_UNITY)
    if(NOT source MATCHES "\\.cpp$" OR skip)
      list(APPEND batched ${source})
      continue()
    endif()
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    cmake_path(GET relative PARENT_PATH dir)
    if(in_batch GREATER 0 AND (NOT dir STREQUAL batch_dir OR in_batch EQUAL PENLOFT_UNITY_BATCH))
      _penloft_unity_write(${target} ${index} "${content}" batched)
      math(EXPR index "${index} + 1")
      set(content "")
      set(in_batch 0)
    endif()
    set(batch_dir ${dir})
    if(arg_FILE_NAMESPACE)
      string(APPEND content "#undef ${arg_FILE_NAMESPACE}\n"
                            "#define ${arg_FILE_NAMESPACE} ${target}_${index}_${in_batch}\n")
    endif()
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
  endforeach()
  if(in_batch GREATER 0)
    _penloft_unity_write(${target} ${index} "${content}" batched)
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${batched})
  # The batches find their sources through the source tree's root. A source included into a
  # batch counts as a header to g++, which then warns of every class member whose type is local
  # to that source; in a batch that is no fault.
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# Written only when the text changes, so that a new configure rebuilds nothing.
function(_penloft_unity_write target index content out_list)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp)
  file(CONFIGURE OUTPUT ${file} CONTENT "${content}")
  set(${out_list} ${${out_list}} ${file} PARENT_SCOPE)
endfunction()
