# Run by CPack after it has made the zip and the installer: the source
# package their README.txt names is made beside them, by the same target.
if(CPACK_PACKAGE_FILES MATCHES "\\.exe$|\\.exe;")
    execute_process(COMMAND "${CPACK_CIKU_CPACK_COMMAND}" --config "${CPACK_CIKU_SOURCE_CONFIG}"
        WORKING_DIRECTORY "${CPACK_CIKU_PACKAGE_DIRECTORY}"
        COMMAND_ERROR_IS_FATAL ANY)
endif()
