// Gathering the agent's option words into zorvak_args: from the option text, else from the
// ZORVAK_ARGS_<n> variables, then from the -zv_input file. Start-up only, one thread.
#ifndef ZV_OPTION_WORDS_H
#define ZV_OPTION_WORDS_H

// Appends word to zorvak_args; refuses it with a message when the list is full. Returns 1 when kept.
int appendOptionWord(char* word);
// Splits text into words, each beginning at a "-zv_" (any case) and keeping what follows up to the
// next one; a null or empty text reads the environment instead.
void collectOptionWords(const char* text);
// Appends the significant lines of the file named by the first -zv_input word, trimmed.
void readOptionFile(void);

#endif
