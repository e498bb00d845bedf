# The platform token prefix: the four lower-case letters that the platform puts
# in front of its session tokens; a stored grant whose token lacks it is refused.
# Run as a script (cmake -DTORVANE_PLATFORM_TOKEN_PREFIX=... -P this file) it
# only checks the value.
function(torvane_check_platform_token_prefix value)
  if(NOT value MATCHES "^[a-z][a-z][a-z][a-z]$")
    message(FATAL_ERROR "TORVANE_PLATFORM_TOKEN_PREFIX must be exactly four lower-case ASCII letters (a-z), "
      "not \"${value}\"")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  torvane_check_platform_token_prefix("${TORVANE_PLATFORM_TOKEN_PREFIX}")
endif()
