# Batch work and picture lists: the thumbnail grid, the batch conversion walk, the import and
# insert-choice dialogs.
tesvan_add_designer_tests(batch)
