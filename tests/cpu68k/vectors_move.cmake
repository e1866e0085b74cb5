# Vector files of the move families.
