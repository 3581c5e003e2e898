# Runs the game headless on one level scene with the bot and checks its report:
# a result panel showing and no error logged besides the backend client's (offline
# here, it logs its failed requests as errors).
#   cmake -DGAME=... -DSCENE=2 -DWORK=dir -P autoplay_run.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(
  COMMAND "${GAME}" --headless --scene ${SCENE} --autoplay --seconds 240 --seed ${SCENE}
          --data-dir "${WORK}/data" --report "${WORK}/report.json" --log "${WORK}/game.log"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the game exited with ${rc}")
endif()
file(READ "${WORK}/report.json" report)
string(JSON result GET "${report}" result)
string(JSON errors GET "${report}" errors)
message(STATUS "scene ${SCENE}: ${report}")
if(result STREQUAL "none")
  message(FATAL_ERROR "no result panel at the end of the run")
endif()
file(STRINGS "${WORK}/game.log" lines REGEX "^error: ")
set(others "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^error: (GamingAPIController: |Please enter a valid game key$)")
    list(APPEND others "${line}")
  endif()
endforeach()
if(others)
  message(FATAL_ERROR "error lines logged: ${others}")
endif()
