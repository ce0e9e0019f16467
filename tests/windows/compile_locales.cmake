# Compiles the locales whose legacy code pages the Windows tests run programs in (Wine takes a
# process's ANSI code page from its locale), into a folder of the build's own:
#   cmake -DOUTPUT=<folder> -P compile_locales.cmake
# A test then runs Wine with LOCPATH=<folder> and LC_ALL=<name>. Needs localedef and the locale
# sources (Debian's libc-bin and locales).

if(NOT DEFINED OUTPUT)
  message(FATAL_ERROR "compile_locales.cmake: OUTPUT is not set")
endif()
find_program(LOCALEDEF localedef REQUIRED)
# ru_RU: code page 1251; zh_CN: 936; ja_JP: 932.
foreach(locale ru_RU zh_CN ja_JP)
  set(folder "${OUTPUT}/${locale}.UTF-8")
  if(EXISTS "${folder}/LC_CTYPE")
    continue()
  endif()
  if(NOT EXISTS "/usr/share/i18n/locales/${locale}")
    message(FATAL_ERROR "no locale source /usr/share/i18n/locales/${locale}: run scripts/install-deps.sh")
  endif()
  file(MAKE_DIRECTORY "${OUTPUT}")
  # localedef exits 1 for mere warnings; the compiled files tell whether it worked.
  execute_process(COMMAND "${LOCALEDEF}" -i ${locale} -f UTF-8 "${folder}"
                  RESULT_VARIABLE ignored OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT EXISTS "${folder}/LC_CTYPE")
    message(FATAL_ERROR "localedef could not compile ${locale}.UTF-8: ${output}")
  endif()
endforeach()
