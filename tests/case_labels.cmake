# Included by ctest after the discovered cases: the labels of single cases
# (the native cases have no others). needs-root: those that make what only
# root may (a loop device). timing: those whose outcome rests on how soon
# the tool or the test gets to run (a wait "at once", a key's bytes apart, a
# signal sent while a delayed call is under way), each bound with room for
# a loaded machine, which a shared build daemon need not leave; they run
# alone, never beside the other cases that ctest runs at once.
set_tests_properties(InputKept.OneBlockDeviceAsBothFilesIsRefused
                     PROPERTIES LABELS needs-root)
set_tests_properties(WaitOnPipe.AnEmptyStandardInputEndsTheWaitAtOnce
                     Keys.EveryKeyEndsTheWaitWholeHoweverItsBytesCome
                     Keys.ATerminalThatHangsUpEndsTheRun
                     JobControl.ASignalDuringTheRestoreChangesNeitherTheTerminalNorTheEnd
                     TerminalTurns.ASigtermAtTheNextRunsTurnGivesTheTerminalBack
                     PROPERTIES LABELS timing RUN_SERIAL ON)
