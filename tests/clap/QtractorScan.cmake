# Runs qtractor's plug-in scanner on the module and checks what it reports:
#   CLAP|name|audio-ins:audio-outs|midi-ins:midi-outs|control-ins:control-outs|flags|file|index|id
# (flags: GUI for an editor, EXT for saved state, RT for real-time processing).
cmake_policy(SET CMP0057 NEW)

if(NOT SCANNER OR NOT EXISTS "${SCANNER}")
    message(FATAL_ERROR "qtractor_plugin_scan not found: install qtractor (scripts/install-deps.sh)")
endif()

file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/request.txt" "CLAP:${MODULE}\n")

execute_process(
    COMMAND "${SCANNER}"
    INPUT_FILE "${WORK_DIR}/request.txt"
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result
    TIMEOUT 100)

message(STATUS "scanner said: ${output}")

if(NOT result EQUAL 0)
    message(FATAL_ERROR "the scanner failed (${result}): ${errors}")
endif()

string(REGEX MATCHALL "CLAP\\|[^\n]*" lines "${output}")
list(LENGTH lines count)

if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one plug-in line, got ${count}: ${output}")
endif()

string(REPLACE "|" ";" fields "${lines}")
list(GET fields 1 name)
list(GET fields 2 audio)
list(GET fields 3 midi)
list(GET fields 4 controls)
list(GET fields 5 flags)
list(GET fields 7 index)
string(REPLACE "," ";" flags "${flags}")

set(failures)

if(NOT name STREQUAL "Kivane")
    list(APPEND failures "name ${name}")
endif()

if(NOT audio STREQUAL "2:2")
    list(APPEND failures "audio ports ${audio}")
endif()

if(NOT midi STREQUAL "0:0")
    list(APPEND failures "note ports ${midi}")
endif()

if(NOT controls STREQUAL "11:0")
    list(APPEND failures "parameters ${controls}")
endif()

foreach(flag GUI EXT)
    if(NOT flag IN_LIST flags)
        list(APPEND failures "flag ${flag} missing")
    endif()
endforeach()

if(NOT index STREQUAL "0")
    list(APPEND failures "index ${index}")
endif()

if(failures)
    message(FATAL_ERROR "unexpected scan of ${MODULE}: ${failures}\n${output}")
endif()
