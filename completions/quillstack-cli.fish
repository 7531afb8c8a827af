# fish completion for quillstack-cli

set -l commands init check watch add list show payload text rename delete clear stats prefs sources spaces \
    space-add space-rename space-delete pin unpin shortcut import-pasty import-from

# Space identifiers with their names, from the history the command line names.
function __quillstack_cli_spaces
    set -l tokens (commandline -opc)
    set -l data_dir
    for i in (seq (count $tokens))
        switch $tokens[$i]
            case --data-dir
                set data_dir --data-dir $tokens[(math $i + 1)]
            case '--data-dir=*'
                set data_dir $tokens[$i]
        end
    end
    command quillstack-cli $data_dir spaces 2>/dev/null
end

# The words after the command, not counting options.
function __quillstack_cli_argument_count
    set -l tokens (commandline -opc)
    set -l seen_command 0
    set -l count 0
    set -l skip 0
    for token in $tokens[2..-1]
        if test $skip = 1
            set skip 0
        else if test $token = --data-dir
            set skip 1
        else if string match -q -- '-*' $token
            continue
        else if test $seen_command = 0
            set seen_command 1
        else
            set count (math $count + 1)
        end
    end
    echo $count
end

complete -c quillstack-cli -f
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -l data-dir -r -F -d 'Use the history in this folder'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -s h -l help -d 'List the commands'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -l version -d 'Print the version'
complete -c quillstack-cli -n "__fish_seen_subcommand_from $commands" -l json -d 'Print one JSON document'
complete -c quillstack-cli -n "__fish_seen_subcommand_from $commands" -s h -l help -d 'Print the usage line'

complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a init -d 'Open (create or migrate) the history'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a check -d 'Run the integrity check of the history'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a watch -d 'Record the clipboard without a window'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a add -d 'Save one copy as the recorder would'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a list -d 'Identifiers of the matching clips'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a show -d 'The record of a clip'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a payload -d 'The stored items of a clip'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a text -d 'The text of a clip'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a rename -d 'Give a clip a title'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a delete -d 'Delete a clip'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a clear -d 'Delete every clip that is not pinned'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a stats -d 'Number of clips, history size, oldest clip'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a prefs -d 'Print or set the history settings'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a sources -d 'The applications copies came from'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a spaces -d 'The spaces'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a space-add -d 'Create a space'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a space-rename -d 'Rename a space'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a space-delete -d 'Delete a space'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a pin -d 'Pin a clip to a space'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a unpin -d 'Take a clip out of its space'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a shortcut -d 'The history shortcut in force'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a import-pasty -d 'Bring over a Pasty history'

complete -c quillstack-cli -n "__fish_seen_subcommand_from add" -l source -x -d "The source application's name"
complete -c quillstack-cli -n "__fish_seen_subcommand_from add" -l bundle -x -d "The source application's identifier"
complete -c quillstack-cli -n "__fish_seen_subcommand_from add" -l item -d 'Start a clipboard item'
complete -c quillstack-cli -n "__fish_seen_subcommand_from add" -l rep -x -a 'UTF8_STRING= text/plain= text/html= text/uri-list= image/png=' -d 'TYPE=TEXT or TYPE=@FILE'

complete -c quillstack-cli -n "__fish_seen_subcommand_from list" -l search -x -d 'Words to look for'
complete -c quillstack-cli -n "__fish_seen_subcommand_from list" -l kind -x -a 'text rich url color image video file' -d 'The kind of clip'
complete -c quillstack-cli -n "__fish_seen_subcommand_from list" -l space -x -a '(__quillstack_cli_spaces)' -d 'A space'
complete -c quillstack-cli -n "__fish_seen_subcommand_from list" -l source -x -d "The source application's name"
complete -c quillstack-cli -n "__fish_seen_subcommand_from list" -l period -x -a '0\t"all time" 1\ttoday 2\tyesterday 3\t"last 7 days" 4\t"last 30 days"' -d 'The period'

complete -c quillstack-cli -n "__fish_seen_subcommand_from payload" -l rep -x -d "Write one representation's bytes (ITEM.REP)"

complete -c quillstack-cli -n "__fish_seen_subcommand_from import-pasty" -l plan -d 'Print what would come over, import nothing'
complete -c quillstack-cli -n "__fish_seen_subcommand_from import-pasty" -l raise-limits -d 'Raise the limits that are short first'
complete -c quillstack-cli -n "__fish_seen_subcommand_from import-pasty" -x -a '(__fish_complete_directories)'
complete -c quillstack-cli -n "not __fish_seen_subcommand_from $commands" -a import-from -d 'Bring over another clipboard manager\'s history'
complete -c quillstack-cli -n "__fish_seen_subcommand_from import-from" -l plan -d 'Print what would come over, import nothing'
complete -c quillstack-cli -n "__fish_seen_subcommand_from import-from" -l raise-limits -d 'Raise the limits that are short first'
complete -c quillstack-cli -n "__fish_seen_subcommand_from import-from; and not __fish_seen_subcommand_from copyq gpaste klipper clipit parcellite clipman" -x -a 'copyq gpaste klipper clipit parcellite clipman'
complete -c quillstack-cli -n "__fish_seen_subcommand_from copyq gpaste klipper clipit parcellite clipman" -F

complete -c quillstack-cli -n "__fish_seen_subcommand_from prefs; and test (__quillstack_cli_argument_count) = 0" -a set -d 'Change settings'
complete -c quillstack-cli -n "__fish_seen_subcommand_from prefs; and test (__quillstack_cli_argument_count) = 0" -a reset -d 'Put back the defaults'
complete -c quillstack-cli -n "__fish_seen_subcommand_from prefs; and __fish_seen_subcommand_from set" \
    -a 'clip_limit= history_limit_mib= retention_days= item_limit_mib= ignored_apps=
        copy_only=true copy_only=false recording_paused=true recording_paused=false
        panel_at_bottom=true panel_at_bottom=false recognize_new_images=true recognize_new_images=false'

complete -c quillstack-cli -n "__fish_seen_subcommand_from space-rename space-delete; and test (__quillstack_cli_argument_count) = 0" -a '(__quillstack_cli_spaces)'
complete -c quillstack-cli -n "__fish_seen_subcommand_from pin; and test (__quillstack_cli_argument_count) = 1" -a '(__quillstack_cli_spaces)'
