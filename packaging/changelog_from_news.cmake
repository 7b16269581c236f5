# The Debian changelog made from NEWS: one entry for each "Version X.Y.Z (YYYY-MM-DD)"
# heading, newest first, its items the indented lines under the heading as they stand, its
# date that day at midnight UTC. Sets SW_CHANGELOG_EPOCH to the newest entry's date.

# Days from 1970-01-01 to the day given (the proleptic Gregorian calendar).
function(sw_days_since_epoch year month day out)
    if(month GREATER 2)
        math(EXPR shifted "${month} - 3")
        set(y ${year})
    else()
        math(EXPR shifted "${month} + 9")
        math(EXPR y "${year} - 1")
    endif()
    math(EXPR era "${y} / 400")
    math(EXPR yoe "${y} - ${era} * 400")
    math(EXPR doy "(153 * ${shifted} + 2) / 5 + ${day} - 1")
    math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
    math(EXPR days "${era} * 146097 + ${doe} - 719468")
    set(${out} ${days} PARENT_SCOPE)
endfunction()

# "Sun, 03 Jan 2027 00:00:00 +0000"
function(sw_changelog_date year month day out)
    sw_days_since_epoch(${year} ${month} ${day} days)
    math(EXPR weekday "(${days} + 4) % 7")  # 1970-01-01 was a Thursday
    set(weekdays Sun Mon Tue Wed Thu Fri Sat)
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(GET weekdays ${weekday} weekdayName)
    math(EXPR monthIndex "${month} - 1")
    list(GET months ${monthIndex} monthName)
    if(day LESS 10)
        set(day "0${day}")
    endif()
    set(${out} "${weekdayName}, ${day} ${monthName} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# Writes the changelog of news (a file) to changelog; version is the project's, which the
# newest entry must carry.
function(sw_changelog_from_news news changelog version maintainer)
    file(READ ${news} text)
    # A semicolon would cut CMake's list of sections: it stands as a token meanwhile.
    string(REPLACE ";" "<semicolon>" text "${text}")
    string(REGEX MATCHALL "Version [0-9.]+ \\([0-9]+-[0-9]+-[0-9]+\\)\n\n(  [^\n]*\n)+" sections
                 "${text}")
    if(NOT sections)
        message(FATAL_ERROR "${news} holds no version with items")
    endif()
    set(entries "")
    set(newest "")
    foreach(section IN LISTS sections)
        string(REGEX REPLACE "^Version ([0-9.]+) \\(([0-9]+)-([0-9]+)-([0-9]+)\\).*" "\\1;\\2;\\3;\\4"
                             heading "${section}")
        list(GET heading 0 entryVersion)
        list(GET heading 1 year)
        list(GET heading 2 month)
        list(GET heading 3 day)
        # Read as decimal numbers, not octal ones.
        string(REGEX REPLACE "^0" "" month "${month}")
        string(REGEX REPLACE "^0" "" day "${day}")
        if(newest STREQUAL "")
            set(newest ${entryVersion})
            sw_days_since_epoch(${year} ${month} ${day} days)
            math(EXPR epoch "${days} * 86400")
            set(SW_CHANGELOG_EPOCH ${epoch} PARENT_SCOPE)
        endif()
        string(REGEX REPLACE "^Version [^\n]*\n\n" "" items "${section}")
        string(REPLACE "<semicolon>" ";" items "${items}")
        sw_changelog_date(${year} ${month} ${day} date)
        if(NOT entries STREQUAL "")
            string(APPEND entries "\n")
        endif()
        string(APPEND entries "swapwright (${entryVersion}-1) unstable; urgency=medium\n\n"
                              "${items}\n -- ${maintainer}  ${date}\n")
    endforeach()
    if(NOT newest STREQUAL version)
        message(FATAL_ERROR "${news}: the newest version is ${newest}, the project's ${version}")
    endif()
    file(WRITE ${changelog} "${entries}")
endfunction()
