# torvane_gui_test(NAME SCRIPT script.mjs [ARGS a b ...])
# Registers a Node.js GUI test (label gui, run alone) that drives a real window through inspector.mjs. The test gets
# TORVANE_GUI_CLOSE_WINDOW, the helper that closes a window like a user, and TORVANE_GUI_SCREEN_IMAGE, the one that reads
# the screen. Include this file from a GUI test folder:
#   include(${PROJECT_SOURCE_DIR}/tests/gui/driver/gui_test.cmake)
include_guard(GLOBAL)
find_program(TORVANE_NODE node REQUIRED)

function(torvane_gui_test name)
  cmake_parse_arguments(G "" "SCRIPT" "ARGS" ${ARGN})
  add_test(NAME ${name} COMMAND ${TORVANE_NODE} ${G_SCRIPT} ${G_ARGS} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES LABELS gui RUN_SERIAL TRUE TIMEOUT 300
    ENVIRONMENT "TORVANE_GUI_CLOSE_WINDOW=$<TARGET_FILE:x11_close_window>;TORVANE_GUI_SCREEN_IMAGE=$<TARGET_FILE:x11_screen_image>")
endfunction()
