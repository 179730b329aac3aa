# Compiles a C and a C++ program against an installed-style copy of tylo.h with no project include
# folder, links and runs them when LINK is on; then compiles tylo.h and platform/runtime/handles.h together in
# both orders.
# cmake -DCC=... -DCXX=... -DSOURCE_DIR=... -DLAYERS=... -DWORK=... -DLIBRARY=... -DLINK=ON|OFF -P ...
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/include)
file(COPY ${SOURCE_DIR}/imagelib/tylo.h DESTINATION ${WORK}/include)
set(here ${SOURCE_DIR}/tests/imagelib/standalone_header)
set(c_flags -std=c99 -pedantic-errors -Wall -Wextra -Werror)
set(cxx_flags -std=c++11 -pedantic-errors -Wall -Wextra -Werror)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}${err}")
  endif()
  message(STATUS "${what}: ok ${out}")
endfunction()

get_filename_component(library_dir ${LIBRARY} DIRECTORY)
foreach(program c cpp)
  if(program STREQUAL "c")
    set(compiler ${CC})
    set(flags ${c_flags})
  else()
    set(compiler ${CXX})
    set(flags ${cxx_flags})
  endif()
  set(out ${WORK}/program_${program})
  if(LINK)
    run("${program} program against tylo.h alone"
        ${compiler} ${flags} -I${WORK}/include ${here}/program.${program} ${LIBRARY} -Wl,-rpath,${library_dir}
        -o ${out})
    run("${program} program" ${out})
  else()
    run("${program} program against tylo.h alone"
        ${compiler} ${flags} -I${WORK}/include -c ${here}/program.${program} -o ${out}.o)
  endif()
endforeach()

foreach(order "" -DKLVR_HANDLES_FIRST)
  run("C handles and tylo.h together ${order}"
      ${CC} ${c_flags} ${order} -I${LAYERS}/platform -I${LAYERS}/imagelib -c ${here}/together.c
      -o ${WORK}/together_c.o)
  run("C++ handles and tylo.h together ${order}"
      ${CXX} ${cxx_flags} ${order} -x c++ -I${LAYERS}/platform -I${LAYERS}/imagelib -c ${here}/together.c
      -o ${WORK}/together_cpp.o)
endforeach()
