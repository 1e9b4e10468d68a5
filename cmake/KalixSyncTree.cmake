# cmake -DFROM=<folder> -DTO=<folder> -DSTAMP=<file> -P KalixSyncTree.cmake
#
# Makes TO hold the files of FROM: a file is written only when it is new or
# its content differs, and files that FROM no longer has are removed. STAMP
# is touched only when TO changed (or when it is missing), so what depends
# on it is made again only then.
foreach(_v FROM TO STAMP)
  if(NOT DEFINED ${_v})
    message(FATAL_ERROR "KalixSyncTree.cmake: ${_v} is not set")
  endif()
endforeach()

set(_changed FALSE)
file(GLOB_RECURSE _new RELATIVE ${FROM} LIST_DIRECTORIES false ${FROM}/*)
set(_old)
if(IS_DIRECTORY ${TO})
  file(GLOB_RECURSE _old RELATIVE ${TO} LIST_DIRECTORIES false ${TO}/*)
endif()

foreach(_f ${_new})
  set(_write TRUE)
  if(EXISTS ${TO}/${_f})
    file(SHA256 ${FROM}/${_f} _a)
    file(SHA256 ${TO}/${_f} _b)
    if(_a STREQUAL _b)
      set(_write FALSE)
    endif()
  endif()
  if(_write)
    get_filename_component(_dir ${TO}/${_f} DIRECTORY)
    file(MAKE_DIRECTORY ${_dir})
    file(COPY_FILE ${FROM}/${_f} ${TO}/${_f})
    set(_changed TRUE)
  endif()
endforeach()

foreach(_f ${_old})
  if(NOT EXISTS ${FROM}/${_f})
    file(REMOVE ${TO}/${_f})
    set(_changed TRUE)
  endif()
endforeach()

if(_changed OR NOT EXISTS ${STAMP})
  file(TOUCH ${STAMP})
endif()
