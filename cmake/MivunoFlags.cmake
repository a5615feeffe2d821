# One INTERFACE target carries the language level and the warnings every target of the project is built with.
add_library(mivuno_flags INTERFACE)
target_compile_features(mivuno_flags INTERFACE cxx_std_20)
target_compile_options(mivuno_flags INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
if(MIVUNO_WERROR)
  target_compile_options(mivuno_flags INTERFACE -Werror)
endif()
target_include_directories(mivuno_flags INTERFACE ${CMAKE_SOURCE_DIR}/src)
