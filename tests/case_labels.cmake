# Included by ctest after the discovered cases: the labels of single cases.
set_tests_properties(FileSafety.OneBlockDeviceAsBothFilesIsRefused
                     PROPERTIES LABELS needs-root)
