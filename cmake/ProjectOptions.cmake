# Build options. Sanitizer and fuzzing instrumentation are global: every target of the project is
# compiled with them, so the inline code of dependencies in our objects is checked too. Warnings
# are per target, through qm_target_options().

if(QM_SANITIZE)
  add_compile_options(-fsanitize=${QM_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QM_SANITIZE})
endif()

# Fuzzing builds instrument every library for coverage; only the fuzz targets link libFuzzer.
if(QM_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

function(qm_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wsign-conversion -Wold-style-cast -Werror=return-type)
endfunction()
