# Runs one JUnit 5 test class on a real JVM with -Xcheck:jni and fails on any of its warnings.
#   cmake -DJAVA=... -DCLASSPATH=... -DLIBRARY=... -DCLASS=... -DPROPS="k=v|k=v" -P run.cmake
string(REPLACE "|" ";" props "${PROPS}")
set(args -Xcheck:jni -Xss2m -Dgameview.library=${LIBRARY})
foreach(p IN LISTS props)
  list(APPEND args "-D${p}")
endforeach()
execute_process(
  COMMAND ${JAVA} ${args} -cp ${CLASSPATH} org.junit.platform.console.ConsoleLauncher
          --disable-banner --disable-ansi-colors --details=tree --fail-if-no-tests --select-class ${CLASS}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
message("${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CLASS} failed (exit ${rc})")
endif()
# -Xcheck:jni reports misuse as warnings and lets the program go on; here they fail the test.
string(REGEX MATCHALL "[^\n]*(WARNING in native method|FATAL ERROR in native method|JNI local refs|Warning: [^\n]*JNI)[^\n]*"
       warnings "${out}\n${err}")
if(warnings)
  list(JOIN warnings "\n" text)
  message(FATAL_ERROR "-Xcheck:jni warned:\n${text}")
endif()
