# The document's layer commands: their rules headless (layercmd_tests); in the running program
# they are driven through its menus and keys (tests/shell/gui).
tesvan_add_designer_tests(layercmd)
