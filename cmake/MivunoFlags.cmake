# One INTERFACE target carries the language level and the warnings every target of the project is built with.
add_library(mivuno_flags INTERFACE)
target_compile_features(mivuno_flags INTERFACE cxx_std_20)
target_compile_options(mivuno_flags INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
if(MIVUNO_WERROR)
  target_compile_options(mivuno_flags INTERFACE -Werror)
endif()
target_include_directories(mivuno_flags INTERFACE ${CMAKE_SOURCE_DIR}/src)
# GCC 12 warns falsely about overlapping copies inside std::string at -O2 and above (GCC bug 105329); the
# warning fires in the standard library's own code, never in ours, so it is off for that compiler only.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(mivuno_flags INTERFACE -Wno-restrict)
endif()
