# Installs the build into a fresh prefix, then configures, builds and runs an outside project
# that finds it with find_package(gameview).
# Then builds and runs every code example of docs/embedding.md against it (docs_examples.sh).
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DLIBDIR=lib [-DJAVA=... -DJAVAC=...]
#         [-DTOOLCHAIN="-Dk=v|-Dk=v"] -P run.cmake
# TOOLCHAIN: a cross build's toolchain file and the settings it reads, for both outside projects;
# the installed copy is then searched for inside the sysroot's search roots too.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}${err}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f include/gameview/gameview.h)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "the install lacks ${f}")
  endif()
endforeach()
set(cross "")
if(TOOLCHAIN)
  string(REPLACE "|" ";" cross "${TOOLCHAIN}")
  list(APPEND cross -DCMAKE_FIND_ROOT_PATH=${prefix})
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package/outside -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} ${cross})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
# The program runs against the installed copy alone, and names none of its paths.
run(${WORK_DIR}/build/outside_host)
# Every code example of docs/embedding.md, built and run against the same copy.
string(REPLACE ";" "|" cross_text "${cross}")
run(${CMAKE_COMMAND} -E env "CONFIGURE_ARGS=${cross_text}"
    bash ${SOURCE_DIR}/tests/package/docs_examples.sh ${SOURCE_DIR}/docs/embedding.md ${prefix}
    ${prefix}/${LIBDIR} ${WORK_DIR}/docs ${GENERATOR} ${JAVA} ${JAVAC})
