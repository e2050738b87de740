# The package target's second package: cpack's External generator stages the release (stripped, as
# the zip has it) and runs this script, which builds the installer from the staged files.
include(${CPACK_ORV_PACKAGING_DIR}/msi.cmake)
set(orv_msi ${CPACK_TEMPORARY_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi)
orv_build_msi(${orv_msi} ${CPACK_PACKAGE_VERSION} ${CPACK_ORV_UPGRADE_CODE}
              ${CPACK_TEMPORARY_DIRECTORY}/orvpicker.dll ${CPACK_TEMPORARY_DIRECTORY}/orvpicker32.dll
              ${CPACK_TEMPORARY_DIRECTORY}/orvpick.exe ${CPACK_TEMPORARY_DIRECTORY}/LICENSE.txt
              ${CPACK_TEMPORARY_DIRECTORY}/THIRD-PARTY-NOTICES.txt)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${orv_msi})

