# Shortens the output of `ctest -V` for test.sh.
#
# A passed test's output is dropped; a failed test's result line is printed
# with its whole output after it. A test's progress lines ("[ progress ] ...")
# pass at once, and so do ctest's closing lines.
#
# Variables (awk -v):
#   mode    quiet: a count after every quarter of the tests;
#           each: a line for every test's result as well;
#           all: everything, unchanged.
#   counts  a file that receives "passed failed skipped".

function say(text) {
    print text
    fflush()
}

# Output of test n: "n: text".
/^[0-9]+: / {
    n = substr($0, 1, index($0, ":") - 1)
    text = substr($0, index($0, ":") + 2)
    if (mode == "all") {
        say($0)
    } else {
        output[n] = output[n] "    " text "\n"
        if (text ~ /^\[ progress \]/) {
            say("    " text)
        }
    }
    next
}

# "  3/544 Test   #3: Suite.Name ........   Passed    0.01 sec"
/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
    match($0, /#[0-9]+:/)
    n = substr($0, RSTART + 1, RLENGTH - 2)
    split($1, position, "/")
    name = substr($0, RSTART + RLENGTH + 1)
    result = name
    sub(/ \.+.*$/, "", name)
    sub(/^.* \.+ *(\*\*\*)?/, "", result)
    sub(/ +[0-9.]+ sec$/, "", result)
    ok = 1
    if (result ~ /Skipped|Not Run \(Disabled\)/) {
        skipped++
        word = "skipped"
    } else if (result == "Passed") {
        passed++
        word = "passed"
    } else {
        failed++
        ok = 0
        word = "FAILED"
    }
    if (mode == "all") {
        say($0)
    } else if (mode == "each" || !ok) {
        say(sprintf("  %-7s %7.2f s  %s%s", word, $(NF - 1), name, ok ? "" : " (" result ")"))
    }
    if (!ok && mode != "all") {
        printf "%s", output[n]
        fflush()
    }
    delete output[n]
    if (mode == "quiet") {
        quarter = int(position[1] * 4 / position[2])
        if (quarter > shown_quarter && position[1] < position[2]) {
            shown_quarter = quarter
            say(sprintf("  %d of %d tests done, %d failed", position[1], position[2], failed))
        }
    }
    next
}

/^ *Start +[0-9]+: / {
    if (mode == "all") {
        say($0)
    }
    next
}

/tests passed, .* tests? failed out of / || /^Total Test time/ || /^Errors while running CTest/ ||
/^No tests were found/ || /^CMake Error/ {
    listing = 0
    say($0)
    next
}

/^The following tests (FAILED|did not run):/ {
    listing = 1
    say($0)
    next
}

listing && /^\t/ {
    say($0)
    next
}

{
    listing = 0
    if (mode == "all") {
        say($0)
    }
}

END {
    printf "%d %d %d\n", passed, failed, skipped > counts
}
