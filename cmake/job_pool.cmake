# The heaviest batches take over 2 GB each to compile. On a machine with little memory per core,
# Ninja's default of two jobs more than there are cores gets compilers killed, so compiles and
# links share a pool sized by the memory this build may use, and never wider than the cores.
set(PENLOFT_MB_PER_JOB 2048 CACHE STRING "Memory one compile or link job may take, in MB")

cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
cmake_host_system_information(RESULT memory_mb QUERY AVAILABLE_PHYSICAL_MEMORY)
# A control group's limit binds before the machine's memory does.
foreach(limit_file /sys/fs/cgroup/memory.max /sys/fs/cgroup/memory/memory.limit_in_bytes)
  if(EXISTS ${limit_file})
    file(READ ${limit_file} limit)
    string(STRIP "${limit}" limit)
    if(limit MATCHES "^[0-9]+$")
      math(EXPR limit_mb "${limit} / 1048576")
      if(limit_mb LESS memory_mb)
        set(memory_mb ${limit_mb})
      endif()
    endif()
  endif()
endforeach()

math(EXPR jobs "${memory_mb} / ${PENLOFT_MB_PER_JOB}")
if(jobs LESS 1)
  set(jobs 1)
elseif(jobs GREATER cores)
  set(jobs ${cores})
endif()
set_property(GLOBAL PROPERTY JOB_POOLS penloft_memory=${jobs})
set(CMAKE_JOB_POOL_COMPILE penloft_memory)
set(CMAKE_JOB_POOL_LINK penloft_memory)
message(STATUS "Build jobs at once: ${jobs} (${memory_mb} MB free, ${cores} cores)")
