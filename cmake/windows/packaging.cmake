# Windows packages: a portable zip and a per-user NSIS installer, both with
# ciku.exe, gds2emc.exe, a short readme, the licences and where the source is.
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_SYSTEM_NAME windows-x64)
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-x64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY ciku)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY ciku)
# One name for the program in the Start menu, Apps & features and the installer.
set(CPACK_CIKU_START_MENU_NAME "Corvantis词库整理辅助工具")
set(CPACK_NSIS_PACKAGE_NAME "${CPACK_CIKU_START_MENU_NAME} ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "${CPACK_CIKU_START_MENU_NAME}")
set(CPACK_CIKU_RUNNING_MUTEX "${CIKU_RUNNING_MUTEX}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The installer's own template (per user, file association); CPack looks
# for NSIS.template.in on the module path.
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
# The installer shows the program's icon.
find_program(CIKU_ICOTOOL icotool REQUIRED)
set(CPACK_CIKU_NSIS_ICON ${PROJECT_BINARY_DIR}/installer.ico)
execute_process(COMMAND ${CIKU_ICOTOOL} -c -o ${CPACK_CIKU_NSIS_ICON} ${PROJECT_SOURCE_DIR}/wizard/icons/16.png
    ${PROJECT_SOURCE_DIR}/wizard/icons/32.png ${PROJECT_SOURCE_DIR}/wizard/icons/48.png
    COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_CIKU_GDS_TYPE_NAME "Word library (.gds)")
set(CPACK_CIKU_GDS_TYPE_NAME_ZH "单词词库 (.gds)")
# The source package the readme names, made by the package target too,
# once the installer is made (also alone: the package_source target).
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-source)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build[^/]*/" "/\\\\.cache/")
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/source_package.cmake)
set(CPACK_CIKU_CPACK_COMMAND ${CMAKE_CPACK_COMMAND})
set(CPACK_CIKU_SOURCE_CONFIG ${PROJECT_BINARY_DIR}/CPackSourceConfig.cmake)
set(CPACK_CIKU_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})

configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
# Those of SQLite, zlib and minizip, which scripts/build-windows-libraries.sh
# keeps beside them: licenses/sqlite, licenses/zlib, licenses/minizip.
install(DIRECTORY ${CIKU_WINDOWS_LIBRARIES_DIR}/licenses/ DESTINATION licenses PATTERN VERSIONS.txt EXCLUDE)
if(CIKU_BUILD_WIZARD)
    # Qt's licence texts, which scripts/build-qt-windows.sh keeps beside Qt.
    get_filename_component(ciku_qt_prefix "${Qt6_DIR}/../../.." ABSOLUTE)
    install(DIRECTORY ${ciku_qt_prefix}/licenses/ DESTINATION licenses/qt)
endif()
